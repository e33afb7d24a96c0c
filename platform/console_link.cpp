// The frames between a door and its sysop consoles: cutting the stream, checking what a console
// sends, and the screen as runs of changed cells. Pure code, no I/O.
#include <algorithm>

#include "platform/platform.h"

namespace grhunt::console_link {

namespace {

// Both directions of the link are handled here: outgoing data is packed into length-prefixed
// frames, and incoming bytes are cut back into frames, checked and turned into events. Each reader
// feeds its bytes to a FrameReader and loops on Next until more bytes are needed, so a frame may
// arrive in pieces over several calls. The readers keep a failed state that later calls cannot
// undo, because a broken stream offers no place to pick up again. Screen contents travel as runs
// of cells, which EncodeScreen builds and ApplyScreen writes into a ScreenModel.
constexpr size_t kCells = kScreenRows * kScreenCols;
// A run header costs four bytes: unchanged cells closer together than that are sent along.
constexpr size_t kJoinGap = 2;

// Low byte first, whatever the machine's own byte order: 0x1234 goes out as 0x34, 0x12. Bits above
// the low 16 are dropped, so callers keep their values in range.
void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// The caller must have checked that at + 1 lies inside p. The casts to uint8_t keep a byte of 0x80
// or more from being sign-extended into the high half.
uint16_t GetU16(std::string_view p, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) |
                               (static_cast<uint8_t>(p[at + 1]) << 8));
}

// Scan codes of the letters, as Alt and a letter gives them.
constexpr uint8_t kAltScans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

}  // namespace

std::string Frame(Kind kind, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out += static_cast<char>(kind);
  // The length and the data are cut to the same limit, so an oversized payload loses its tail but
  // the stream stays in step.
  PutU16(out, static_cast<uint32_t>(std::min(payload.size(), kMaxPayload)));
  out.append(payload.substr(0, kMaxPayload));
  return out;
}

FrameReader::Result FrameReader::Next(Kind& kind, std::string& payload) {
  if (bad_) return Result::Bad;
  // NeedMore consumes nothing and leaves kind and payload untouched; the same frame is tried again
  // after the next Feed.
  if (Buffered() < kHeaderSize) return Result::NeedMore;
  std::string_view rest = std::string_view(buffer_).substr(used_);
  size_t length = GetU16(rest, 1);
  // Refused as soon as the header is in, so a false length cannot make the buffer wait for and
  // collect that much data.
  if (length > kMaxPayload) {
    bad_ = true;
    return Result::Bad;
  }
  if (rest.size() < kHeaderSize + length) return Result::NeedMore;
  kind = static_cast<Kind>(static_cast<uint8_t>(rest[0]));
  // Copied out before the erase below, which would leave rest pointing at moved bytes.
  payload.assign(rest.substr(kHeaderSize, length));
  used_ += kHeaderSize + length;
  // Keep the buffer small: what was used goes once it is most of it.
  if (used_ > 4096 && used_ * 2 > buffer_.size()) {
    buffer_.erase(0, used_);
    used_ = 0;
  }
  return Result::Frame;
}

bool IsKeyboardCode(uint16_t code) {
  if (code == 0) return false;
  if (code < 256) return true;
  // An extended key has its scan code in the high byte and zero in the low one: 0x4800 is Up,
  // while 0x4801 is refused.
  if ((code & 0xFF) != 0) return false;
  uint8_t scan = static_cast<uint8_t>(code >> 8);
  if (scan >= 0x3B && scan <= 0x44) return true;  // F1-F10
  switch (scan) {
    case 0x47:  // Home
    case 0x48:  // Up
    case 0x49:  // PgUp
    case 0x4B:  // Left
    case 0x4C:  // the keypad's middle key
    case 0x4D:  // Right
    case 0x4F:  // End
    case 0x50:  // Down
    case 0x51:  // PgDn
    case 0x52:  // Ins
    case 0x53:  // Del
      return true;
    default:
      return std::find(std::begin(kAltScans), std::end(kAltScans), scan) != std::end(kAltScans);
  }
}

// Events from frames before the broken one stay in the list even when the result is false, so the
// caller may find both.
bool ConsoleReader::Feed(std::string_view bytes, std::vector<Event>& events) {
  if (bad_) return false;
  frames_.Feed(bytes);
  Kind kind{};
  std::string payload;
  auto fail = [this] {
    bad_ = true;
    return false;
  };
  while (true) {
    FrameReader::Result r = frames_.Next(kind, payload);
    if (r == FrameReader::Result::NeedMore) return true;
    if (r == FrameReader::Result::Bad) return fail();
    switch (kind) {
      case Kind::Attach:
        // A second Attach breaks the rules just as a wrong version does.
        if (payload.size() != 1 || static_cast<uint8_t>(payload[0]) != kVersion || attached_)
          return fail();
        attached_ = true;
        events.push_back({Event::What::Attach});
        break;
      case Kind::Keys: {
        size_t n = payload.size() / 2;
        // An odd size would leave half a key code, and an empty Keys frame is refused as well.
        if (!attached_ || payload.size() % 2 != 0 || n == 0 || n > kMaxKeysPerFrame) return fail();
        size_t first = events.size();
        for (size_t i = 0; i < n; ++i) {
          uint16_t code = GetU16(payload, i * 2);
          if (!IsKeyboardCode(code)) {
            // If the second of three keys is bad, the first is taken back too; events of earlier
            // frames remain.
            events.resize(first);  // a frame counts whole or not at all
            return fail();
          }
          events.push_back({Event::What::Key, code});
        }
        break;
      }
      case Kind::ShellDone:
        if (!attached_ || !payload.empty()) return fail();
        events.push_back({Event::What::ShellDone});
        break;
      default:
        return fail();
    }
  }
}

std::string EncodeInfo(const NodeInfo& info) {
  std::string out;
  PutU16(out, static_cast<uint16_t>(std::clamp(info.node, 0, 65535)));
  // The signed value is sent as its 16-bit pattern: -5 becomes 0xFFFB, and DecodeInfo's cast to
  // int16_t makes it -5 again.
  PutU16(out,
         static_cast<uint16_t>(static_cast<int16_t>(std::clamp(info.minutesLeft, -32768, 32767))));
  // The name's length has one byte in the frame, so 255 is the most it can state.
  std::string name = info.name.substr(0, 255);
  out += static_cast<char>(name.size());
  out += name;
  return out;
}

bool DecodeInfo(std::string_view payload, NodeInfo& info) {
  // Two bytes of node, two of minutes and one of length come before the name. The size must then
  // match exactly, so trailing bytes are refused too, and info is not written on failure.
  if (payload.size() < 5) return false;
  size_t length = static_cast<uint8_t>(payload[4]);
  if (payload.size() != 5 + length) return false;
  info.node = GetU16(payload, 0);
  info.minutesLeft = static_cast<int16_t>(GetU16(payload, 2));
  info.name.assign(payload.substr(5));
  return true;
}

std::vector<std::string> EncodeScreen(const std::array<Cell, kCells>* before,
                                      const std::array<Cell, kCells>& now, int row, int col,
                                      bool cursorShown) {
  std::vector<std::string> frames;
  // Every frame repeats the cursor bytes, so each one can be applied without the others.
  auto start = [&] {
    std::string p;
    p += static_cast<char>(row);
    p += static_cast<char>(col);
    p += static_cast<char>(cursorShown ? 1 : 0);
    return p;
  };
  std::string payload = start();
  auto changed = [&](size_t i) { return before == nullptr || (*before)[i] != now[i]; };
  size_t i = 0;
  while (i < kCells) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    size_t end = i + 1;  // one past the run
    // The limit moves along with end. With changes at cells 10 and 13, end is 11 and the search
    // reaches 13, giving one run of four cells; a change at 14 instead would start a run of its
    // own.
    for (size_t look = end; look < kCells && look <= end + kJoinGap; ++look)
      if (changed(look)) end = look + 1;
    // Each run must fit a frame: cut it where the frame is full.
    size_t room = (kMaxPayload - payload.size());
    // A run needs its four-byte header and at least one two-byte cell; with less room the frame is
    // closed and a new one begun.
    if (room < 4 + 2) {
      frames.push_back(Frame(Kind::Screen, payload));
      payload = start();
      room = kMaxPayload - payload.size();
    }
    size_t count = std::min(end - i, (room - 4) / 2);
    PutU16(payload, static_cast<uint32_t>(i));
    PutU16(payload, static_cast<uint32_t>(count));
    for (size_t k = i; k < i + count; ++k) {
      payload += static_cast<char>(now[k].ch);
      payload += static_cast<char>(now[k].attr);
    }
    // What did not fit is looked at afresh from here, so a remainder that starts with unchanged
    // cells skips them.
    i += count;
  }
  // Sent even when no cell changed, since the cursor may have moved or been hidden.
  frames.push_back(Frame(Kind::Screen, payload));
  return frames;
}

bool ApplyScreen(std::string_view payload, ScreenModel& model) {
  if (payload.size() < 3) return false;
  int row = static_cast<uint8_t>(payload[0]), col = static_cast<uint8_t>(payload[1]);
  uint8_t shown = static_cast<uint8_t>(payload[2]);
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols || shown > 1) return false;
  size_t at = 3;
  while (at < payload.size()) {
    if (payload.size() - at < 4) return false;
    size_t first = GetU16(payload, at), count = GetU16(payload, at + 2);
    at += 4;
    // The order matters: first is known to be below kCells before it is subtracted, so the
    // unsigned difference cannot wrap round. The last test makes sure the payload holds every cell
    // the run promises.
    if (first >= kCells || count > kCells - first || payload.size() - at < count * 2) return false;
    for (size_t k = 0; k < count; ++k) {
      size_t cell = first + k;
      // Cells are numbered from 0 along the rows, the model from 1: cell 0 is row 1, column 1, and
      // cell kScreenCols is row 2, column 1.
      model.Put(static_cast<int>(cell / kScreenCols) + 1, static_cast<int>(cell % kScreenCols) + 1,
                Cell{static_cast<uint8_t>(payload[at]), static_cast<uint8_t>(payload[at + 1])});
      at += 2;
    }
  }
  model.SetWindow(1, kScreenRows);
  model.Locate(row, col);
  model.ShowCursor(shown == 1);
  return true;
}

std::string DoorText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    uint8_t b = static_cast<uint8_t>(c);
    AppendUtf8(out, b == 0 ? U' ' : Cp437ToUnicode(b));
  }
  return out;
}

// Screen frames change the model at once, while events are only collected. By the time the caller
// handles the first event, the model may already show later frames from the same bytes.
bool DoorReader::Feed(std::string_view bytes, ScreenModel& model, std::vector<Event>& events) {
  if (bad_) return false;
  frames_.Feed(bytes);
  Kind kind{};
  std::string payload;
  auto fail = [this] {
    bad_ = true;
    return false;
  };
  while (true) {
    FrameReader::Result r = frames_.Next(kind, payload);
    if (r == FrameReader::Result::NeedMore) return true;
    if (r == FrameReader::Result::Bad) return fail();
    bool ok = true;
    Event e{};
    switch (kind) {
      case Kind::Info:
        e.what = Event::What::Info;
        ok = DecodeInfo(payload, e.info);
        break;
      case Kind::Refused:
        e.what = Event::What::Refused;
        e.text = DoorText(payload);
        break;
      case Kind::Screen:
        e.what = Event::What::Screen;
        ok = ApplyScreen(payload, model);
        break;
      case Kind::Bell:
        e.what = Event::What::Bell;
        break;
      case Kind::RunShell:
        e.what = Event::What::RunShell;
        break;
      case Kind::Ended:
        e.what = Event::What::Ended;
        ok = payload.size() == 2;
        // Going through int16_t keeps a negative status: bytes 0xFF, 0xFF give -1 rather than
        // 65535.
        if (ok) e.status = static_cast<int16_t>(GetU16(payload, 0));
        break;
      default:
        // The frame's length has already carried the reader past it, so an unknown kind is skipped
        // without an event, where ConsoleReader would fail.
        continue;  // something newer: nothing to do here
    }
    if (!ok) return fail();
    events.push_back(std::move(e));
  }
}

}  // namespace grhunt::console_link
