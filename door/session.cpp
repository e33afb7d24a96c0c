// The session and its parts. Made here because the door layer sees the part of every layer
// below it; the layers themselves only name the parts they do not read.
#include "session/session.h"

#include "display/display.h"
#include "door/door_state.h"
#include "dropfile/items.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

struct Session::Parts {
  CallerRecord caller;
  DoorSettings settings;
  DoorState door;
  DisplayState display;
  RunOptions options;
  dropfile::DropFileItems dropItems;
};

Session::Session(Clock& clock, LocalConsole& console) : Session(clock, console, nullptr) {}

Session::Session(Clock& clock, LocalConsole& console, CallerLine& line)
    : Session(clock, console, &line) {}

Session::Session(Clock& clock, LocalConsole& console, CallerLine* line)
    : parts_(std::make_unique<Parts>()),
      caller(parts_->caller),
      settings(parts_->settings),
      door(parts_->door),
      display(parts_->display),
      options(parts_->options),
      dropItems(parts_->dropItems),
      console(console),
      output(caller, options, console, SenderTo(this)),
      clock(clock),
      ownedLine(line ? nullptr : MakeNullLine()),
      port(line ? line : ownedLine.get()),
      opensLineFromRecord_(line == nullptr) {}

Session::~Session() = default;

void Session::CheckCarrierEvent() {
  if (port->TakeCarrierEvent() && door.CarrierTrap && !door.InCarrierLost && onCarrierEvent)
    onCarrierEvent();
}

}  // namespace grhunt
