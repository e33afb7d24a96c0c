/*
 * Plays the BBS around a door process: it lays out a directory with a config and a drop file per
 * node, provides the line the door talks on, and judges the files the door leaves. AddNode must
 * come first for a node, since the later calls look it up; CheckWrittenBack then rebuilds the same
 * drop lines and compares them with the file. DoorSetup tells the process how to reach its end of
 * the line, and DoorStarted gives up the socket end kept here. The checks report problems as text,
 * which is empty when they find none.
 */
#include "tests/support/e2e_bbs.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"

namespace grhunt::e2e {

namespace fs = std::filesystem;

const char* KindName(DropKind kind) {
  switch (kind) {
    case DropKind::DoorSys:
      return "DOOR.SYS";
    case DropKind::Dorinfo:
      return "DORINFOx.DEF";
    case DropKind::CallInfo:
      return "CALLINFO.BBS";
  }
  return "?";
}

const char* KindName(LineKind kind) {
  switch (kind) {
    case LineKind::SerialPty:
      return "serial device on a pty";
    case LineKind::StdioPty:
      return "stdin/stdout pty";
    case LineKind::TelnetSocket:
      return "telnet socket";
  }
  return "?";
}

namespace {

// Lines of a drop file as a BBS writes it for the caller, and what the door writes back: the
// same lines, where kMinutesLeft and kMinutesUsed stand for the door's own figures.
const std::string kMinutesLeft = "\x01minutes-left";
const std::string kMinutesUsed = "\x01minutes-used";

// Both lists have the same length and order; index i is line i + 1 of the file.
struct DropLines {
  std::vector<std::string> given, writtenBack;
};

// Splits at the first blank: "A B C" gives "A" and "B C". A name without a blank comes back whole,
// with an empty second part.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  size_t blank = name.find(' ');
  return {name.substr(0, blank), blank == std::string::npos ? "" : name.substr(blank + 1)};
}

// AddNode writes given, and CheckWrittenBack calls this again with the stored arguments to get
// writtenBack, so the result must depend on nothing but the arguments.
DropLines Lines(DropKind kind, int node, const std::string& name, int minutes) {
  const std::string m = std::to_string(minutes);
  DropLines d;
  switch (kind) {
    case DropKind::DoorSys:
      d.given = DoorSysLines(node, name, minutes);
      d.writtenBack = d.given;
      d.writtenBack[16] = "12-24-93";  // the door keeps the date as MM-DD-YY
      d.writtenBack[18] = kMinutesLeft;
      break;
    case DropKind::Dorinfo: {
      auto [first, last] = SplitName(Upper(name));
      d.given = {"PRAIRIE LIGHTS BBS",
                 "SAM",
                 "SYSOP",
                 "COM1",
                 "38400 BAUD-R,N,8,1",
                 "0",
                 first,
                 last,
                 "SPRINGFIELD, IL",
                 "1",
                 "30",
                 m,
                 "-1"};
      d.writtenBack = d.given;
      d.writtenBack[10] = " 30";  // the two numbers keep a blank in front
      // CheckWrittenBack takes the text before the marker as a prefix, so the blank itself is
      // checked too.
      d.writtenBack[11] = " " + kMinutesLeft;
      break;
    }
    case DropKind::CallInfo:
      d.given = {name,
                 "4",
                 "Springfield, IL",
                 "30",
                 m,
                 "COLOR",
                 "ROSEBUD",
                 "17",
                 "2",
                 "14:05",
                 "14:05 03/15/24",
                 "ABCDEFGHIJKLMNOYZ",
                 "1",
                 "100",
                 "100",
                 "10240",
                 "217-555-0142",
                 "03/15/24 14:07",
                 "NOVICE",
                 "Ymodem",
                 "03/10/24",
                 "42",
                 "24",
                 "808",
                 "3",
                 "12",
                 "8  { Databits }",
                 "REMOTE",
                 "COM1",
                 "07/04/70",
                 "19200",
                 "FALSE",
                 "MNP/ARQ Connection",
                 "03/15/24 14:07",
                 std::to_string(node),
                 "3"};
      d.writtenBack = d.given;
      d.writtenBack[4] = kMinutesLeft;
      d.writtenBack[8] = kMinutesUsed;  // counted from the logon time on line 11
      break;
  }
  return d;
}

// Lines ended by CR LF; nullopt when the text has anything else.
std::optional<std::vector<std::string>> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    // A last line without its CR LF fails here. Empty text skips the loop and gives an empty list,
    // which the callers refuse by their line counts.
    if (end == std::string::npos) return std::nullopt;
    std::string line = text.substr(at, end - at);
    // The search stopped at the first CR LF pair, so what is left to catch is a lone CR or LF:
    // "a\nb\r\n" gives nullopt.
    if (line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

// Wants at least one digit and nothing else, so a sign, a blank or an empty string is refused
// before a caller turns the text into a number with atoi.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// text has the form of pattern, where # stands for a digit.
bool HasForm(const std::string& text, std::string_view pattern) {
  // Equal lengths let one index serve both strings in the loop.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                          : text[i] != pattern[i])
      return false;
  return true;
}

}  // namespace

// path_ must already be a directory here; copy_file throws when a data file is missing from
// dataDir, which ends the construction.
BbsDir::BbsDir(const std::string& dataDir) {
  for (const char* data : {"GRHUNT11.DAT", "INSTRUCT.DAT"})
    fs::copy_file(dataDir + "/" + data, path_ + "/" + data);
}

// The path is relative to path_ and uses a forward slash. A node that AddNode has not entered
// makes at() throw std::out_of_range.
std::string BbsDir::DropFile(int node) const {
  const std::string dir = "node" + std::to_string(node) + "/";
  switch (nodes_.at(node).kind) {
    case DropKind::DoorSys:
      return dir + "DOOR.SYS";
    case DropKind::Dorinfo:
      // The digit is the node; BBSes number nodes above 9 in hex.
      return dir + "DORINFO" + "0123456789ABCDEF"[node % 16] + ".DEF";
    case DropKind::CallInfo:
      return dir + "CALLINFO.BBS";
  }
  return {};
}

void BbsDir::AddNode(int node, DropKind kind, const std::string& callerName, int minutes,
                     int crateChance) {
  // Entered before anything else, because DropFile below looks the node up to learn its kind.
  nodes_[node] = Node{kind, callerName, minutes};
  fs::create_directory(path_ + "/node" + std::to_string(node));
  std::string dosPath = DropFile(node);
  // The config gets the path in DOS form, node1\DOOR.SYS for node1/DOOR.SYS, while the file itself
  // is written under the Linux path. The path has a single slash, so one replacement is enough.
  dosPath.replace(dosPath.find('/'), 1, "\\");
  Write(ConfigName(node),
        CrLf({dosPath, "Soak Test BBS", "Sy", "Op", std::to_string(crateChance)}));
  Write(DropFile(node), CrLf(Lines(kind, node, callerName, minutes).given));
  struct stat st {};
  // Taken after the drop file is written: this inode and time are what CheckWrittenBack later
  // compares to tell the door's file from this one.
  if (stat((path_ + "/" + DropFile(node)).c_str(), &st) == 0) {
    nodes_[node].inode = st.st_ino;
    nodes_[node].modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
}

std::string BbsDir::StoredName(int node) const {
  return nodes_.at(node).name;  // given in proper case, as the door stores names
}

// A missing file, an untouched one, a bad line ending or a wrong line count returns at once, since
// comparing line by line would then mean little. Differences within lines are collected, so one
// call reports them together.
std::string BbsDir::CheckWrittenBack(int node, int maxMinutesGone) const {
  const Node& n = nodes_.at(node);
  DropLines d = Lines(n.kind, node, n.name, n.minutes);
  std::string text = Read(DropFile(node));
  struct stat st {};
  if (stat((path_ + "/" + DropFile(node)).c_str(), &st) != 0) return DropFile(node) + " is gone";
  // Either change counts as a write: a new inode when the file was replaced, a new time when it
  // was rewritten in place. Without this test, a file left alone could pass, as its minutes lie
  // within the range allowed below.
  if (st.st_ino == n.inode &&
      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec == n.modifiedNs)
    return DropFile(node) + " was not written back";
  auto lines = CrLfLines(text);
  if (!lines) return DropFile(node) + " has a line not ended by CR LF";
  if (lines->size() != d.writtenBack.size())
    return DropFile(node) + " has " + std::to_string(lines->size()) + " lines, not " +
           std::to_string(d.writtenBack.size());
  std::string problems;
  for (size_t i = 0; i < lines->size(); ++i) {
    std::string want = d.writtenBack[i];
    const std::string& got = (*lines)[i];
    bool ok;
    // The minutes depend on how long the run took, so a range is accepted: 60 given and
    // maxMinutesGone 2 allow 58 to 60.
    if (size_t at = want.find(kMinutesLeft); at != std::string::npos) {
      std::string prefix = want.substr(0, at);
      // The min keeps substr from throwing when the line is shorter than the prefix; the compare
      // below then fails it.
      std::string digits = got.substr(std::min(prefix.size(), got.size()));
      ok = got.compare(0, prefix.size(), prefix) == 0 && IsNumber(digits) &&
           std::atoi(digits.c_str()) <= n.minutes &&
           std::atoi(digits.c_str()) >= n.minutes - maxMinutesGone;
      want = prefix + "(" + std::to_string(n.minutes - maxMinutesGone) + " to " +
             std::to_string(n.minutes) + ")";
    } else if (want == kMinutesUsed) {
      // This figure follows from the clock at the time of the run, so its form is checked and not
      // its value.
      ok = IsNumber(got);
      want = "(minutes used)";
    } else {
      ok = got == want;
    }
    if (!ok)
      problems += DropFile(node) + " line " + std::to_string(i + 1) + ": \"" + got +
                  "\", expected \"" + want + "\"\n";
  }
  return problems;
}

void BbsDir::Write(const std::string& relative, const std::string& contents) const {
  // The temporary stream is closed at the end of this statement, so AddNode's stat sees the
  // finished file.
  std::ofstream(path_ + "/" + relative, std::ios::binary) << contents;
}

std::string BbsDir::Read(const std::string& relative) const {
  return ReadFile(path_ + "/" + relative);
}

bool BbsDir::Exists(const std::string& relative) const {
  return fs::exists(path_ + "/" + relative);
}

// Maps each regular file's path, relative to path_, to its contents, so two snapshots can be
// compared directly. Directories leave no entry, even empty ones.
std::map<std::string, std::string> BbsDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), path_).string()] = ReadFile(entry.path().string());
  }
  return files;
}

std::unique_ptr<wiring::Pty> MakePty() {
  // The pty's name comes from ttyname(), whose buffer threads share.
  static std::mutex one;
  std::lock_guard<std::mutex> hold(one);
  return std::make_unique<wiring::Pty>();
}

// Exactly one of pty_ and tcp_ is set, and the other methods choose their branch by testing which.
LineEnd::LineEnd(LineKind kind) : kind_(kind) {
  if (kind == LineKind::TelnetSocket)
    tcp_ = std::make_unique<wiring::SocketPair>(true);
  else
    pty_ = MakePty();
}

int LineEnd::CallerFd() const {
  return pty_ ? pty_->master : tcp_->peer;
}

DoorProcess::Setup LineEnd::DoorSetup(const std::string& binary, const std::string& config,
                                      const std::string& console) {
  // The callers here pace themselves by the door's answer to every key, which the exact stream
  // always sends; lean (the default for the slower drop files) sends nothing where nothing
  // changed, and is played in tests of its own.
  DoorProcess::Setup setup{binary, {"--console=" + console, "--output=exact"}};
  switch (kind_) {
    case LineKind::SerialPty:
      setup.args.push_back("--port=" + pty_->path);
      setup.args.push_back(config);
      break;
    case LineKind::StdioPty:
      // As a Linux BBS starts a native door: fds 0-2 the pty, its controlling terminal, and
      // /FD without --port.
      setup.args.push_back(config);
      setup.args.push_back("/FD");
      setup.OnTerminal(pty_->slave);
      break;
    case LineKind::TelnetSocket:
      setup.args.push_back("--port=socket:" + std::to_string(tcp_->line));
      setup.args.push_back(config);
      // The argument above names the descriptor by number, so the door must inherit it open under
      // that same number.
      setup.inherit = {tcp_->line};
      break;
  }
  return setup;
}

// Shrinks the path from door to caller, so a caller who stops reading soon fills it. It has to run
// before DoorStarted, which closes the line end set here; a pty is left as it is.
void LineEnd::ShrinkBuffers() {
  if (!tcp_) return;
  int small = 4096;
  setsockopt(tcp_->line, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(tcp_->peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

void LineEnd::DoorStarted() {
  // Call this once the door has its own copy. While this copy stayed open, the caller would see no
  // end of file when the door exits. The -1 makes a second call do nothing.
  if (tcp_ && tcp_->line >= 0) {
    close(tcp_->line);
    tcp_->line = -1;
  }
}

void LineEnd::Drop() {
  if (pty_)
    pty_->CloseMaster();
  else
    tcp_->ClosePeer();
}

void LineEnd::Reset() {
  if (!tcp_) return Drop();
  // Lingering switched on with a time of zero makes the close send a reset instead of the normal
  // shutdown. It must be set before the close; a pty has no such thing and is simply dropped.
  linger hard{1, 0};
  setsockopt(tcp_->peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  tcp_->ClosePeer();
}

TopTenFile ParseScoreFile(const std::string& text) {
  TopTenFile f;
  auto lines = CrLfLines(text);
  // One line for the bulletin name and ten for the places.
  if (!lines || lines->size() != 11) {
    f.error = "not eleven lines ended by CR LF";
    return f;
  }
  f.bulletinName = (*lines)[0];
  // The score in print form (a blank or a minus, the digits, a blank), a comma, the name.
  for (size_t i = 1; i < lines->size(); ++i) {
    const std::string& line = (*lines)[i];
    size_t comma = line.find(" ,");
    // In " 100 ,Jane Doe" the match is at 4, so three characters from index 1 give "100", and the
    // name starts two past the match. With no digits at all the match is at 0, the length wraps
    // round, and the rest of the line fails IsNumber.
    std::string digits = comma == std::string::npos ? "" : line.substr(1, comma - 1);
    if (line.empty() || (line[0] != ' ' && line[0] != '-') || !IsNumber(digits)) {
      f.error = "line " + std::to_string(i + 1) + " is not a score line: " + line;
      return f;
    }
    int32_t score = std::atoi(digits.c_str());
    f.places.emplace_back(line[0] == '-' ? -score : score, line.substr(comma + 2));
  }
  return f;
}

// scores must hold ten places, as ParseScoreFile gives when it reports no error: three heading
// lines, ten entries and a closing rule make the fourteen lines indexed at the end.
std::string CheckBulletins(const TopTenFile& scores, const std::string& plain,
                           const std::string& ansi) {
  auto p = CrLfLines(plain);
  auto a = CrLfLines(ansi);
  if (!p || p->size() != 14) return "the plain bulletin is not 14 lines ended by CR LF";
  if (!a || a->size() != 14) return "the ANSI bulletin is not 14 lines ended by CR LF";
  // The time of the update cannot be known beforehand, so the plain bulletin's own text is taken,
  // checked for its form, and then required in the ANSI bulletin. The min keeps a short line from
  // throwing before the form check refuses it.
  const std::string date = (*p)[1].substr(std::min<size_t>(22, (*p)[1].size()));
  if (!HasForm((*p)[1], std::string(22, ' ') + "Last updated on ##-##-#### at ##:##"))
    return "plain line 2: " + (*p)[1];

  const std::string title = "Gearhunt Top Ten Scores";
  const std::string rule(79, '='), ansiRule(79, '\xCD');
  std::vector<std::string> wantPlain = {std::string(28, ' ') + title, (*p)[1], rule};
  std::vector<std::string> wantAnsi = {"\x1b[1;37;40m\x1b[28C" + title,
                                       "\x1b[1;32;40m\x1b[22C" + date, "\x1b[1;33;40m" + ansiRule};
  for (size_t i = 0; i < scores.places.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    std::string entry = " " + std::to_string(n) + ". " + scores.places[i].second;
    std::string field = std::to_string(scores.places[i].first);
    // Right-aligns the score in ten columns: 100 gets seven blanks in front, and a longer figure
    // is left whole.
    field.insert(0, field.size() < 10 ? 10 - field.size() : 0, ' ');
    // One blank fewer before place 10 makes up for its second digit, so the dots line up.
    std::string line = std::string(n == 10 ? 9 : 10, ' ') + entry;
    if (line.size() < 56) line.append(56 - line.size(), ' ');
    wantPlain.push_back(line + field);
    std::string z = n == 1 ? "\x1b[1;31;40m" : "\x1b[1;36;40m";
    // Brings the score to the same column whatever the name's length. For " 1. Jane Doe", 11
    // columns, 12 characters and 37 more make 60; for place 10, 10 columns and 50 shared by entry
    // and gap make 60 as well.
    int forward = (n == 10 ? 50 : 49) - static_cast<int>(entry.size());
    wantAnsi.push_back(z + (n == 10 ? "\x1b[10C" : "\x1b[11C") + entry + z + "\x1b[" +
                       std::to_string(forward) + "C" + field);
  }
  wantPlain.push_back(rule);
  wantAnsi.push_back("\x1b[1;33;40m" + ansiRule +
                     "\x1b[0m");  // the BBS text after it keeps its colours
  std::string problems;
  for (size_t i = 0; i < 14; ++i) {
    if ((*p)[i] != wantPlain[i])
      problems += "plain line " + std::to_string(i + 1) + ": \"" + (*p)[i] + "\", expected \"" +
                  wantPlain[i] + "\"\n";
    if ((*a)[i] != wantAnsi[i]) problems += "ANSI line " + std::to_string(i + 1) + " differs\n";
  }
  return problems;
}

}  // namespace grhunt::e2e
