// grhunt [--option ...] CONFIG [/IRQ] [/FD] [LOCAL]
//
// Takes the "--" options off the command line, builds the platform (clock, local console,
// caller's line) and one Session, runs the game and maps the end to an exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/attach.h"
#include "app/setup_check.h"
#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/dropfile.h"
#include "game/game.h"
#include "platform/platform.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

// Turns the command line into one run and its end into an exit status. ParseArguments fills a
// Parsed, and main acts on the first of these that applies: help, an option error, attach, an
// empty command line, and last a check or a game. Whether the caller is on standard input/output
// must be known before the local console is built, because that decides if a sysop screen may be
// drawn; when the options leave it open, a throwaway Session reads the drop file to find out. The
// real Session then runs on that console, and every way out of it, returned or thrown, ends up in
// one exit code.
constexpr const char* kUsage =
    "Usage: grhunt [--option ...] CONFIG [/IRQ] [/FD] [LOCAL]\n"
    "       grhunt LOCAL\n"
    "\n"
    "Gearhunt, a robot-chase door game for BBSes. The BBS starts it for one caller\n"
    "with the path of a configuration file; LOCAL plays a game on this terminal\n"
    "without a caller.\n"
    "\n"
    "Options (taken off the line before the rest is read):\n"
    "  --port=LINE     the caller's line: stdio (standard input/output, as a Linux\n"
    "                  BBS hands it over), socket:N (an inherited telnet socket,\n"
    "                  descriptor N), connect:HOST:PORT (a TCP connection the door\n"
    "                  makes to a BBS that listens for it and relays plain bytes)\n"
    "                  or a serial device such as /dev/ttyS0. With it the caller is\n"
    "                  on that line even when the drop file says COM0: (a local\n"
    "                  call). Without it, DOOR32.SYS names the line by its comm\n"
    "                  type and handle, /FD means stdio, else COM port n of the\n"
    "                  drop file is /dev/ttyS(n-1) and COM0: is a local call.\n"
    "  --console=MODE  tty (draw the sysop's screen on this terminal) or none.\n"
    "                  Default: tty unless this terminal is the caller's line.\n"
    "  --drive=X:DIR   map DOS drive X: in configuration and drop-file paths to\n"
    "                  DIR (may be given more than once); an unmapped drive letter\n"
    "                  is dropped.\n"
    "  --charset=SET   how the caller's terminal reads characters: cp437 (an\n"
    "                  ANSI-BBS terminal such as SyncTERM or NetRunner, or a BBS\n"
    "                  that converts the door's CP437 itself), utf8 (PuTTY, xterm,\n"
    "                  macOS Terminal, phone clients reached over ssh or socat) or\n"
    "                  auto (the default: asked with the ANSI probe; a terminal\n"
    "                  that does not answer stays cp437).\n"
    "  --output=MODE   exact (every byte as the door always sent it), lean (only\n"
    "                  what changes on the caller's screen before each key wait;\n"
    "                  for callers on slow modem lines) or auto (the default: lean\n"
    "                  when the drop file's connect speed is below 38400 bps and\n"
    "                  the call is not local, else exact). --check says which.\n"
    "  --attach=NODE   the sysop's console for a running node (every node offers\n"
    "                  it, with or without a terminal of its own): run in the\n"
    "                  door directory as the user the BBS runs doors as (or\n"
    "                  root), it shows the node's screen with the status rows\n"
    "                  and takes the sysop keys (F10 chat, F5 shell, F8 back to\n"
    "                  the BBS, Home help). Ctrl-] detaches; the call goes on.\n"
    "                  --attach alone lists the nodes running now.\n"
    "  --check         read the configuration and the drop file as a real start\n"
    "                  would, print what was read, the caller's line and the files\n"
    "                  a write-back would write, try every file a run reads and\n"
    "                  writes (one \"Problem:\" line each that would fail, with what\n"
    "                  to do), and exit without writing anything.\n"
    "  --help          this text.\n"
    "\n"
    "The rest of the line is read in any case. CONFIG is its first word (so no\n"
    "blanks in it). /IRQ, a slash and an IRQ number, is accepted for DOS set-ups\n"
    "and not used. /FD means the BBS relays the caller on stdio. LOCAL plays a\n"
    "local game: no configuration or drop file is read and nothing is written\n"
    "back. Both count as words of their own (inside a path, as in /usr/local or\n"
    "/bbs/fdoors, the letters are part of the path).\n"
    "\n"
    "Keys in the game: the digits move as on the numeric keypad (8 up, 2 down,\n"
    "4 left, 6 right, 7 9 1 3 diagonally, 5 stays); the arrow keys and the\n"
    "keypad's Home, PgUp, End and PgDn move the same way. F and a direction\n"
    "fires, R redraws the screen, I shows the instructions, Q quits.\n"
    "\n"
    "The configuration file, one item a line:\n";

// The drop-file kinds come from the door's own table; the rest of the text follows them.
constexpr const char* kUsageAfterKinds =
    "  2  the BBS name      3  the sysop's first name      4  his last name\n"
    "  5  the crate chance: 1 to 8 tenths that a level holds an ammunition crate\n"
    "     (above 8 counts as 8; 0, an empty line or no line as 4).\n"
    "  With GTUSER.BBS, lines 5 and 6 are the COM port and the node number and\n"
    "  the crate chance is line 7. With any other drop file, line 7 is the crate\n"
    "  chance only when line 5 is empty and line 7 is a number (one layout for\n"
    "  every drop file: lines 5 and 6 empty, the chance on line 7); otherwise it\n"
    "  is line 5, and lines after it are not read. A caller whose drop file gives\n"
    "  the connect speed LOCAL, and a LOCAL game, always play with 4.\n"
    "\n"
    "Files: the door works in the directory it is started in. GRHUNT11.DAT and\n"
    "INSTRUCT.DAT must be there (installed in PREFIX/share/grhunt). The score file\n"
    "GRHUNT.BUL, its lock GRHUNT.LCK, the bulletins GRHUNT.BLT and GRHUNTG.BLT and\n"
    "the error log GTPOST.ERR are kept there, shared by every node started there.\n"
    "\n"
    "Exit status: 0 after an orderly end (the caller quit, his time ran out, he\n"
    "was idle too long, the carrier was lost; --help; a --check that read\n"
    "everything); 1 for a failure logged in GTPOST.ERR, a configuration error or a\n"
    "failed --check; 2 for bad options or an empty command line. --attach: 0 when\n"
    "the call ended or the console detached, 1 when the node could not be reached.\n";

// Words wrapped into lines of at most 78 columns, the first after first, the others after indent.
std::string Wrapped(const std::string& text, const std::string& first, const std::string& indent) {
  // The text is split at white space, so runs of blanks in it become one blank. Empty text gives
  // first alone as a line.
  std::string out, line = first;
  std::istringstream words(text);
  bool empty = true;
  for (std::string w; words >> w;) {
    // The 1 counts the blank before the word: a line of 70 columns takes a word of 7 (78 in all),
    // but a word of 8 would make 79 and starts the next line. The empty test keeps a word too long
    // for any line from leaving a line of bare indent above it; such a word stands alone and runs
    // past column 78.
    if (!empty && line.size() + 1 + w.size() > 78) {
      out += line + "\n";
      line = indent;
      empty = true;
    }
    // No blank goes before a line's first word, since first and indent bring their own spacing.
    if (!empty) line += ' ';
    line += w;
    empty = false;
  }
  return out + line + "\n";
}

// Joins the two fixed texts around configuration item 1, which is wrapped at run time because its
// length depends on the door's table. main prints the result to standard output for --help and to
// standard error when the command line is empty.
std::string Usage() {
  std::string kinds;
  auto table = grhunt::DropFileKinds();
  for (size_t i = 0; i < table.size(); ++i) {
    kinds += table[i].name;
    // An empty note adds no brackets. The note is read through its pointer, so a table entry
    // without one needs "" and not a null pointer.
    if (*table[i].note) kinds += std::string(" (") + table[i].note + ")";
    // The separator depends on how many names still follow. With three kinds, i = 0 adds a comma,
    // i = 1 adds " or " (1 + 2 == 3) and i = 2 adds nothing, giving "A, B or C". Adding 2 to i,
    // instead of subtracting from the size, avoids unsigned wrap-around in a short table.
    kinds += i + 2 < table.size() ? ", " : i + 2 == table.size() ? " or " : "";
  }
  return kUsage +
         Wrapped("the drop file's path; its name, in any case, gives the kind: " + kinds +
                     ". %PCBDRIVE%, %PCBDIR%, %PCBNODE% and %WCNODEID% in it are replaced by "
                     "those environment variables.",
                 "  1  ", "     ") +
         kUsageAfterKinds;
}

// What the command line asked for, before anything is opened or read. A non-empty error makes main
// stop with status 2, so the other fields need not be consistent then.
struct Parsed {
  grhunt::RunOptions options;
  std::vector<std::pair<char, std::string>> drives;
  std::string commandLine;
  bool help = false;
  std::optional<int> attach;  // -1: list the nodes
  std::string error;
  // Sets both modes to auto here, so that leaving the option out means the same as giving auto,
  // whatever RunOptions starts with.
  Parsed() {
    options.charset = grhunt::Charset::Auto;
    options.output = grhunt::OutputMode::Auto;
  }
};

// Options may stand anywhere on the line, before or after CONFIG. A repeated option overrides the
// earlier one, except --drive, which adds to the list. Parsing goes on after a mistake, so the
// last error found is the one reported.
Parsed ParseArguments(int argc, char** argv) {
  Parsed p;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Two dashes make an option; a word with a single dash stays in the door's own command line.
    if (a.rfind("--", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    // Gives the text after "name=", or nullopt when a is another option. The "=" is part of the
    // match, so --portal=x is not taken for --port, and a bare --port falls through to the unknown
    // options. "--port=" gives an empty string, which is still a match.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
      return std::nullopt;
    };
    if (a == "--help") {
      p.help = true;
    } else if (a == "--attach") {
      // A negative number makes RunAttach list the nodes. It cannot be typed as a value, because
      // the digit test below refuses the minus sign.
      p.attach = -1;
    } else if (auto v = value("--attach")) {
      // Five digits at most keep std::stoi from overflowing and throwing: the largest value is
      // 99999. Node 0 is accepted.
      if (v->empty() || v->size() > 5 || v->find_first_not_of("0123456789") != std::string::npos)
        p.error = "--attach takes a node number, such as --attach=1";
      else
        p.attach = std::stoi(*v);
    } else if (a == "--check") {
      p.options.check = true;
    } else if (auto v = value("--port")) {
      // The line's form is not checked here. An empty value leaves port empty, which main's tests
      // treat as no --port at all.
      p.options.port = *v;
    } else if (auto v = value("--console")) {
      if (*v != "none" && *v != "tty") p.error = "--console takes tty or none";
      p.options.console = *v;
    } else if (auto v = value("--charset")) {
      if (*v == "auto")
        p.options.charset = grhunt::Charset::Auto;
      else if (*v == "cp437")
        p.options.charset = grhunt::Charset::Cp437;
      else if (*v == "utf8")
        p.options.charset = grhunt::Charset::Utf8;
      else
        p.error = "--charset takes auto, cp437 or utf8";
    } else if (auto v = value("--output")) {
      if (*v == "auto")
        p.options.output = grhunt::OutputMode::Auto;
      else if (*v == "exact")
        p.options.output = grhunt::OutputMode::Exact;
      else if (*v == "lean")
        p.options.output = grhunt::OutputMode::Lean;
      else
        p.error = "--output takes auto, exact or lean";
    } else if (auto v = value("--drive")) {
      // At least three characters means a letter, the colon and one character of directory.
      // C:/srv/bbs is kept as 'C' and "/srv/bbs". The cast is needed because std::isalpha is
      // undefined for a negative char.
      if (v->size() < 3 || (*v)[1] != ':' || !std::isalpha(static_cast<unsigned char>((*v)[0])))
        p.error = "--drive takes X:DIRECTORY, such as --drive=C:/srv/bbs";
      else
        p.drives.emplace_back((*v)[0], v->substr(2));
    } else {
      p.error = "unknown option " + a;
    }
  }
  // The words are joined again with one blank each, as the door reads a single command line. A
  // quoted argument loses its bounds here: "a b" becomes two words.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i) p.commandLine += ' ';
    p.commandLine += rest[i];
  }
  return p;
}

// --check has no sysop screen: what a real start would have shown there goes to stderr.
void PrintLocalScreen(const grhunt::LocalConsole& console) {
  const grhunt::ScreenModel& m = console.Model();
  for (int row = 1; row <= grhunt::kScreenRows; ++row) {
    std::string text;
    for (int col = 1; col <= grhunt::kScreenCols; ++col)
      text += static_cast<char>(m.At(row, col).ch);
    // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased and then skipped.
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  }
}

// Answers from the command line alone. An explicit --port settles it either way, so /FD counts
// only without one, and LOCAL overrides /FD.
bool CallerOnStdio(const grhunt::RunOptions& o, const std::string& commandLine) {
  if (o.port == "stdio") return true;
  if (!o.port.empty()) return false;
  return grhunt::IsFossilRun(commandLine) && !grhunt::IsLocalRun(commandLine);
}

// Whether the drop file hands the caller over on standard input/output (DOOR32.SYS from a BBS
// that runs its doors on a pty): then no sysop screen may be drawn there. Read once here, before
// the console is chosen, on a session that shows nothing and never waits; the start reads it
// again and shows what fails.
bool DropFileHandsOverStdio(const Parsed& parsed, grhunt::Clock& clock) {
  // A quoted blank argument gets past main's empty test, so a line of nothing but blanks is
  // stopped here before it is read as a configuration path.
  if (parsed.commandLine.find_first_not_of(' ') == std::string::npos) return false;
  grhunt::LocalConsole quiet(nullptr, nullptr);
  auto none = grhunt::MakeNullLine();
  grhunt::Session s(clock, quiet, *none);
  s.options = parsed.options;
  // The same drive mappings as the real session gets; without them a DOS path could lead this
  // reading to another file than the start will use.
  for (auto& [letter, dir] : parsed.drives) s.paths.MapDrive(letter, dir);
  s.door.CommandLine = parsed.commandLine;
  try {
    // The order matters: the configuration holds the drop file's path, and CallerLineName below
    // needs what both readings left in the session.
    grhunt::ReadCommandLineAndConfiguration(s);
    grhunt::ReadDropFile(s);
  } catch (...) {
    // A failed reading counts as "not on stdio" and ends nothing here, so main goes on to the real
    // start.
    return false;
  }
  return grhunt::CallerLineName(s.options, s.caller, s.door.FossilMode) == "stdio";
}

}  // namespace

int main(int argc, char** argv) {
  Parsed parsed = ParseArguments(argc, argv);
  // Tested before the error, so --help prints the text and returns 0 even beside a bad option.
  if (parsed.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "grhunt: %s\n(grhunt --help tells how to run it)\n", parsed.error.c_str());
    return 2;
  }
  // Tests that a value is present, not what it is, so node 0 and the -1 for listing both get
  // through. It comes before the empty test because attaching needs no CONFIG; any other words on
  // the line are ignored.
  if (parsed.attach) return grhunt::RunAttach(*parsed.attach);
  if (parsed.commandLine.empty()) {
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }

  grhunt::InstallSignalHandlers();
  auto clock = grhunt::MakeRealClock();

  bool check = parsed.options.check;
  bool stdioCaller = CallerOnStdio(parsed.options, parsed.commandLine);
  // The drop file is consulted only while the question is open: a check draws no screen, --console
  // or --port has already decided, and a LOCAL game has no drop file.
  if (!check && !stdioCaller && parsed.options.console.empty() && parsed.options.port.empty() &&
      !grhunt::IsLocalRun(parsed.commandLine))
    stdioCaller = DropFileHandsOverStdio(parsed, *clock);
  // An explicit --console=tty draws even when the caller is on stdio; with no --console the
  // terminal is used only if he is not. So --port=stdio alone gives no sysop screen, and adding
  // --console=tty gives one.
  bool wantTerminal = !check && parsed.options.console != "none" &&
                      (parsed.options.console == "tty" || !stdioCaller);
  // Stays empty when no terminal is wanted; the console is then built with neither renderer nor
  // keys.
  grhunt::TerminalConsoleParts parts;
  // The error log of the door directory: a terminal nobody reads is named there.
  if (wantTerminal) parts = grhunt::MakeTerminalConsole("GTPOST.ERR");
  grhunt::LocalConsole console(std::move(parts.renderer), std::move(parts.keys));
  if (!check && grhunt::IsLocalRun(parsed.commandLine) && !console.HasTerminal()) {
    // A local game is played on the sysop's terminal; without one it would sit unseen until
    // the inactivity limit.
    std::fputs("grhunt: LOCAL plays on this terminal, and there is none (or --console=none)\n",
               stderr);
    return 2;
  }

  // Stays 0 when GameMain simply returns; the handlers below change it for an end that arrives as
  // an exception.
  int exitCode = 0;
  {
    grhunt::Session session(*clock, console);
    session.options = parsed.options;
    session.options.offerConsoles = !check;
    for (auto& [letter, dir] : parsed.drives) session.paths.MapDrive(letter, dir);
    session.door.CommandLine = parsed.commandLine;
    // End-to-end tests replay a game: the same seed gives the same layouts.
    if (const char* seed = std::getenv("GRHUNT_TEST_SEED"))
      session.test.fixedSeed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    try {
      if (check) {
        grhunt::ReadCommandLineAndConfiguration(session);
        if (session.door.LocalRun()) {
          std::fputs("LOCAL: no configuration or drop file is read, nothing is written back.\n",
                     stdout);
        } else {
          grhunt::ReadDropFileShown(session);
          std::string line =
              grhunt::CallerLineName(session.options, session.caller, session.door.FossilMode);
          std::string report = grhunt::CheckReport(session, line);
          std::fwrite(report.data(), 1, report.size(), stdout);
        }
        exitCode = 0;
        // Every problem is printed, and a single one is enough for status 1. This also runs for
        // LOCAL, where the report above is left out.
        for (const grhunt::SetupProblem& p : grhunt::SetupProblems(session)) {
          std::fputs(grhunt::ProblemLine(p).c_str(), stdout);
          exitCode = 1;
        }
      } else {
        grhunt::GameMain(session);
      }
    } catch (const grhunt::ProgramEnd& end) {
      // ProgramEnd is how code deep in the session stops the run: it carries the exit status,
      // which may be 0, so it is not a failure in itself.
      exitCode = end.exitCode;
      if (check) {
        PrintLocalScreen(console);
        if (!session.door.EndedBecause.empty())
          std::fputs(("Problem: " + session.door.EndedBecause + "\n").c_str(), stdout);
      }
    } catch (const grhunt::RunTimeError& e) {
      // Only --check gets here: a real run turns the error into the error trap.
      PrintLocalScreen(console);
      std::string message(grhunt::ErrorMessage(e.code));
      std::fprintf(stderr, "grhunt: %s; a real start would log:\n%s\n", message.c_str(),
                   grhunt::ErrorLogLine(e.code, e.location, clock->Local()).c_str());
      if (!e.detail.empty()) std::fprintf(stderr, "  %s\n", e.detail.c_str());
      // The problem line goes to standard output with the rest of the check's findings, while the
      // screen text and the would-be log line above go to standard error.
      std::fputs(grhunt::ProblemLine(grhunt::ProblemOf(e, session)).c_str(), stdout);
      exitCode = 1;
    } catch (...) {
      // Not the door's own (the game's error trap takes every std::exception): the error
      // trap all the same, so the run is logged and ends with the terminal restored.
      exitCode = 1;
      // A check writes nothing, so it reports the failure here and does not call the error trap,
      // which would log it.
      if (check) {
        std::fputs("grhunt: an unexpected failure ended the check\n", stderr);
      } else {
        // An exception thrown inside a handler is not caught by the handlers beside it, hence the
        // inner try. The trap may end by throwing ProgramEnd with the status to return; if it
        // fails in another way, the 1 set above stands and main still reaches CallEnded.
        try {
          grhunt::ErrorTrap(session, 0, grhunt::ExceptionErrorCode(std::current_exception()));
        } catch (const grhunt::ProgramEnd& end) {
          exitCode = end.exitCode;
        } catch (...) {
        }
      }
    }
    // Consoles see the end while the run's record is still there to be asked about.
    console.CallEnded(exitCode);
  }
  return exitCode;
}
