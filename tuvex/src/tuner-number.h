#pragma once
// The decimal reading shared by the line parser, the scan parser and the
// settings that take a frequency.

// atoi's reading of the decimal at s (white space, a sign, digits), without
// its undefined overflow: values out of range stop at the ends of int. Reads
// up to end, or to the terminating zero when end is null.
int tuner_parse_decimal(const char* s, const char* end);
