#pragma once
// The link to lobeplot: streams signal levels into a pattern measurement.

void lobeplot_push(float level);
