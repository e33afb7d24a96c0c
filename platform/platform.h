// The Linux stand-ins for the PC and DOS services the door assumes: the clock and the one
// wait primitive, the caller's line as an interface, the sysop's local console (screen model,
// ANSI interpreter, renderer, keyboard), DOS paths and the operating system.
// Each job has its header; this one gathers them for the layers above.
#pragma once

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/console_link.h"
#include "platform/dos_paths.h"
#include "platform/fatal_signals.h"
#include "platform/local_console.h"
#include "platform/os.h"
#include "platform/screen_model.h"
#include "platform/text.h"
