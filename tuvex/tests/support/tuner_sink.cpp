/*
 * Each post a sink receives becomes one line of text that a test can compare. One recorder
 * describes the post at once on the calling thread, the other queues it and describes it when the
 * main loop runs. Describing also releases the payload, so a post must be described exactly once
 * and its data not used afterwards.
 */
#include "support/tuner_sink.h"

#include <cstdio>

#include "tuner-callbacks.h"
#include "tuner-scan.h"

namespace {

struct handler_name_t {
  GSourceFunc handler;
  const char* name;
};

// A handler missing here is named "?". One whose data is an allocated payload also needs its own
// branch in tuner_describe_post, or the pointer is printed as a number and never freed.
const handler_name_t handler_names[] = {
    {tuner_freq, "freq"},
    {tuner_signal, "signal"},
    {tuner_cci, "cci"},
    {tuner_aci, "aci"},
    {tuner_pi, "pi"},
    {tuner_rds_new, "rds_new"},
    {tuner_rds_legacy, "rds_legacy"},
    {tuner_scan, "scan"},
    {tuner_pilot, "pilot"},
    {tuner_volume, "volume"},
    {tuner_agc, "agc"},
    {tuner_deemphasis, "deemphasis"},
    {tuner_squelch, "squelch"},
    {tuner_daa, "daa"},
    {tuner_sampling_interval, "interval"},
    {tuner_antenna, "antenna"},
    {tuner_gain, "gain"},
    {tuner_mode, "mode"},
    {tuner_filter, "filter"},
    {tuner_rotator, "rotator"},
    {tuner_online, "online"},
    {tuner_online_guests, "guests"},
    {tuner_ready, "ready"},
    {tuner_unauthorized, "unauthorized"},
    {tuner_event, "event"},
    {tuner_disconnect, "disconnect"},
};

void record_post(void* ctx, GSourceFunc handler, gpointer data) {
  static_cast<tuner_recorder_t*>(ctx)->posts.push_back(tuner_describe_post(handler, data));
}

struct queued_t {
  tuner_loop_recorder_t* recorder;
  GSourceFunc handler;
  gpointer data;
};

gboolean run_queued(gpointer data) {
  auto* q = static_cast<queued_t*>(data);
  q->recorder->posts.push_back(tuner_describe_post(q->handler, q->data));
  // Describing a disconnect leaves its data alone, so the thread record is kept here for the
  // recorder's destructor to free.
  if (q->handler == tuner_disconnect) q->recorder->ended = static_cast<tuner_thread_t*>(q->data);
  delete q;
  return G_SOURCE_REMOVE;
}

// Adding an idle source is allowed from any thread, so a reader thread can post here. Equal
// priority keeps the posts in order, and nothing is recorded until the main loop iterates.
void queue_post(void* ctx, GSourceFunc handler, gpointer data) {
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_queued,
                  new queued_t{static_cast<tuner_loop_recorder_t*>(ctx), handler, data}, nullptr);
}

}  // namespace

const char* tuner_handler_name(GSourceFunc handler) {
  for (const auto& h : handler_names)
    if (h.handler == handler) return h.name;
  return "?";
}

// A signal of value 45.5 with flags 2 gives "signal 45.5 2"; a scan of two points gives "scan 2
// [10,30] 87500=10 87600=30".
std::string tuner_describe_post(GSourceFunc handler, gpointer data) {
  std::string text = tuner_handler_name(handler);
  char buf[64];
  if (handler == tuner_signal) {
    auto* signal = static_cast<tuner_signal_t*>(data);
    snprintf(buf, sizeof buf, " %g %d", signal->value, signal->flags);
    text += buf;
    g_free(signal);
  } else if (handler == tuner_rds_new || handler == tuner_rds_legacy) {
    text += " ";
    text += static_cast<char*>(data);
    g_free(data);
  } else if (handler == tuner_scan) {
    auto* scan = static_cast<tuner_scan_t*>(data);
    snprintf(buf, sizeof buf, " %d [%d,%d]", scan->count, scan->min, scan->max);
    text += buf;
    for (int i = 0; i < scan->count; i++) {
      snprintf(buf, sizeof buf, " %d=%g", scan->points[i].freq, scan->points[i].level);
      text += buf;
    }
    // Freed only after the loop, which still reads the points.
    tuner_scan_free(scan);
  } else if (handler != tuner_disconnect) {
    // The remaining handlers carry an integer packed in the pointer itself, so there is nothing to
    // free. A disconnect adds only its name.
    snprintf(buf, sizeof buf, " %d", GPOINTER_TO_INT(data));
    text += buf;
  }
  return text;
}

tuner_sink_t tuner_recorder_t::sink() { return {record_post, this}; }

tuner_sink_t tuner_loop_recorder_t::sink() { return {queue_post, this}; }

tuner_loop_recorder_t::~tuner_loop_recorder_t() { tuner_thread_free(ended); }
