// Helpers the door layer's units share; kept out of door.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os.h"
#include "session/errors.h"
#include "session/session.h"

namespace grhunt::door_internal {

// Opens the caller's line as start-up does, FOSSIL failure path included. Used again by the
// idle port reset.
void OpenCallerPort(Session& s);

// Ends the chat's hold on the record: its minutes go back to the caller (the chat does not count
// against his time) and the local display is as it was before. Run by the chat's end and by
// an exit from inside the chat (a hang-up, the sysop's F8).
void EndChat(Session& s);

// The sysop keys whose work keeps the caller waiting on the sysop: the chat, the shell, the key
// help and the time and level keys. A read's wait limit starts afresh, whole, after one of
// them, so that his interlude never costs the caller a turn.
bool HoldsTheCaller(const DoorSettings& settings, uint16_t code);

// Appends text (its lines ended by CR LF) to the error log GTPOST.ERR; on failure false, and why
// names the log and the reason.
bool AppendErrorLog(const DosPaths& paths, const std::string& text, std::string& why);
// Drops the keys the caller has sent so far, a key sequence cut in two included.
void DiscardCallerKeys(Session& s);

// Seconds-of-day difference later - earlier, one day added when it comes out negative.
int32_t SecondsSince(int32_t earlier, int32_t later);

// What a waiting door must act on next, as seconds from now in second-of-day terms.
struct WaitTimers {
  int32_t now = 0;                // second of day
  int32_t startTime = -1;         // of the call, for the wait limit; -1 none
  int32_t waitLimit = 0;          // seconds; 0 = for ever
  int32_t lastRedrawSecond = -1;  // second whose status redraw is done
};
int32_t SecondsToNextEvent(const Session& s, const WaitTimers& t);

// The start of every pass of a waiting door: the inactivity and time checks, then the status
// redraw on each 30-second boundary, once. Returns the second of day.
int32_t BeginWaitPass(Session& s, int32_t& redrawnSecond);
bool InPortResetWindow(int32_t idle);

// Waits for a byte, a key or the next timer event. The second-of-day figures become a
// deadline on the millisecond clock; read nowMs before now so that a second ticking in
// between makes the wait end early, never late.
void WaitForNextEvent(Session& s, int64_t nowMs, const WaitTimers& t);

}  // namespace grhunt::door_internal
