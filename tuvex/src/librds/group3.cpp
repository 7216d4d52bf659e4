#include "librds/group3.h"

#include "librds/librds.h"

namespace {

void rtplus_register(librds_t* rds, uint8_t app_group, uint16_t message, bool message_ok) {
  librds_rtplus_t* r = &rds->ext.rtplus;
  bool changed = !r->registered || r->group != app_group;
  r->registered = 1;
  r->group = app_group;
  if (message_ok) {
    // Block C: CB flag (bit 12), server control bits (11-8), template number (7-0).
    uint8_t cb = (message >> 12) & 1, scb = (message >> 8) & 0xF, tn = message & 0xFF;
    changed |= cb != r->cb || scb != r->scb || tn != r->template_number;
    r->cb = cb;
    r->scb = scb;
    r->template_number = tn;
  }
  if (changed && rds->callback_rtplus) rds->callback_rtplus(r, rds->user_data);
}

// One tag; true when the stored tags changed.
bool rtplus_tag(librds_rtplus_t* r, uint8_t type, uint8_t start, uint8_t length) {
  // Type 0 is a dummy; a tag reaching past the RadioText's 64 positions is void.
  if (type == 0 || type >= LIBRDS_RTPLUS_TYPES || start + length >= LIBRDS_RT_LENGTH) return false;
  librds_rtplus_tag_t* tag = &r->tags[type];
  if (tag->valid && tag->start == start && tag->length == length) return false;
  tag->valid = 1;
  tag->start = start;
  tag->length = length;
  return true;
}

}  // namespace

void librds_group3_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  // 3B carries no registration; the AID (block D) and B's group bits must be exact.
  if (librds_group_get_flag(group) != 0 || errors->b != 0 || errors->d != 0) return;
  uint8_t app_group = librds_group3a_get_app_group(group);
  uint16_t aid = group->d;
  bool message_ok = errors->c == 0;

  librds_extended_t* ext = &rds->ext;
  librds_oda_t* entry = nullptr;
  for (uint8_t i = 0; i < ext->oda_count; i++)
    if (ext->oda[i].aid == aid) entry = &ext->oda[i];
  bool changed = false;
  if (!entry) {
    if (ext->oda_count == LIBRDS_ODA_MAX) return;
    entry = &ext->oda[ext->oda_count++];
    entry->aid = aid;
    entry->group = app_group;
    entry->message = message_ok ? group->c : 0;
    changed = true;
  } else {
    if (entry->group != app_group) {
      entry->group = app_group;
      changed = true;
    }
    if (message_ok && entry->message != group->c) {
      entry->message = group->c;
      changed = true;
    }
  }
  if (changed && rds->callback_oda) rds->callback_oda(ext->oda, ext->oda_count, rds->user_data);

  // RT+ in a group of its own (never type 0-2, which carry the basics).
  if (aid == LIBRDS_AID_RTPLUS && (app_group >> 1) > 2)
    rtplus_register(rds, app_group, group->c, message_ok);
}

void librds_rtplus_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  // Positions and types must be exact: a wrong bit would tag the wrong words.
  if (errors->b != 0 || errors->c != 0 || errors->d != 0) return;
  librds_rtplus_t* r = &rds->ext.rtplus;
  uint8_t toggle = (group->b >> 4) & 1;
  uint8_t running = (group->b >> 3) & 1;
  bool changed = false;
  if (r->item_toggle != toggle) {
    // A new item: the tags of the old one are gone.
    if (r->item_toggle != LIBRDS_UNKNOWN)
      for (auto& tag : r->tags) tag.valid = 0;
    r->item_toggle = toggle;
    changed = true;
  }
  if (r->item_running != running) {
    r->item_running = running;
    changed = true;
  }
  uint8_t type1 = static_cast<uint8_t>(((group->b & 7) << 3) | (group->c >> 13));
  uint8_t start1 = (group->c >> 7) & 0x3F;
  uint8_t length1 = (group->c >> 1) & 0x3F;
  uint8_t type2 = static_cast<uint8_t>(((group->c & 1) << 5) | (group->d >> 11));
  uint8_t start2 = (group->d >> 5) & 0x3F;
  uint8_t length2 = group->d & 0x1F;
  changed |= rtplus_tag(r, type1, start1, length1);
  changed |= rtplus_tag(r, type2, start2, length2);
  if (changed && rds->callback_rtplus) rds->callback_rtplus(r, rds->user_data);
}
