// The fake platform: virtual time, scripted caller and keyboard.
#include "platform/fake/fake.h"

#include <time.h>

#include <algorithm>

namespace grhunt::fake {

namespace {

// The fields are read as UTC through timegm, so the host's time zone has no effect. The weekday is
// not used here; Local() derives it again from the date.
int64_t ToEpoch(const LocalTime& t) {
  tm x{};
  x.tm_year = t.year - 1900;
  x.tm_mon = t.month - 1;
  x.tm_mday = t.day;
  x.tm_hour = t.hour;
  x.tm_min = t.minute;
  x.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&x));
}

}  // namespace

FakeClock::FakeClock(LocalTime start) : wallBase_(ToEpoch(start)) {}

LocalTime FakeClock::Local() {
  time_t now = static_cast<time_t>(wallBase_ + nowMs_ / 1000);
  tm t{};
  gmtime_r(&now, &t);
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min,         t.tm_sec,     t.tm_wday};
}

void FakeClock::SetWall(LocalTime t) {
  // Local() adds the elapsed virtual seconds back, so they come off here: at nowMs_ 5000 the base
  // becomes t minus 5 and Local() gives t at once.
  wallBase_ = ToEpoch(t) - nowMs_ / 1000;
}

void FakeClock::WaitUntil(int64_t deadlineMs, std::initializer_list<WaitSource*> sources) {
  ++waits_;
  // Every source gets BeforeWait, even when input is already there: LocalConsole draws its screen
  // in it.
  for (WaitSource* s : sources) s->BeforeWait();
  for (WaitSource* s : sources)
    if (s->InputReady()) return;
  int64_t until = deadlineMs;
  // Events already due are passed over; the earliest later one shortens the wait. At 100 with
  // deadline 500 and a key at 130, the clock jumps to 130.
  for (WaitSource* s : sources)
    if (auto e = s->NextEventMs(); e && *e > nowMs_) until = std::min(until, *e);
  if (until == kForever) throw WaitedForever();
  // A deadline already past leaves the clock alone, so virtual time does not run backwards here.
  if (until > nowMs_) nowMs_ = until;
}

// ---- FakeLine

namespace {

template <class Queue, class Item>
void InsertInOrder(Queue& q, Item item) {
  // upper_bound puts an item behind those with the same time, so bytes or keys scripted for one
  // moment keep their order.
  auto it = std::upper_bound(q.begin(), q.end(), item.atMs,
                             [](int64_t at, const Item& x) { return at < x.atMs; });
  q.insert(it, std::move(item));
}

}  // namespace

void FakeLine::Type(std::string_view bytes, int64_t atMs) {
  // With a negative atMs the bytes join the latest scripted time, or now if that is later. An
  // explicit earlier time does not pull lastAt_ back.
  int64_t at = atMs >= 0 ? atMs : std::max(lastAt_, clock_.NowMs());
  lastAt_ = std::max(lastAt_, at);
  InsertInOrder(script_, Pending{at, std::string(bytes)});
}

void FakeLine::TypeAfter(std::string_view bytes, int64_t delayMs) {
  // With the last item at 200, the clock at 50 and a delay of 100, the bytes become readable at
  // 300.
  Type(bytes, std::max(lastAt_, clock_.NowMs()) + delayMs);
}

void FakeLine::HangUpAt(int64_t atMs) {
  hangupAt_ = atMs;
}

std::string FakeLine::TakeSent() {
  std::string out;
  out.swap(sent_);
  return out;
}

void FakeLine::PortOpen(int16_t, int16_t& irqOrResult, const LineSettings&, bool useFossil) {
  open_ = true;
  dtr_ = true;
  ++opens_;
  if (useFossil) irqOrResult = OpenResult;
}

void FakeLine::PortClose() {
  open_ = false;
  ++closes_;
}

void FakeLine::PortFlushInput() {
  int64_t now = clock_.NowMs();
  while (!script_.empty() && script_.front().atMs <= now) script_.pop_front();
}

bool FakeLine::PortReceiveReady() {
  if (CarrierGone()) {
    RaiseCarrierEvent();
    return false;
  }
  int64_t now = clock_.NowMs();
  // Empty entries are dropped here so that PortReadByte can take bytes[0] of the head.
  while (!script_.empty() && script_.front().atMs <= now && script_.front().bytes.empty())
    script_.pop_front();
  return !script_.empty() && script_.front().atMs <= now;
}

uint8_t FakeLine::PortReadByte() {
  if (!PortReceiveReady()) return 0;
  Pending& head = script_.front();
  uint8_t b = static_cast<uint8_t>(head.bytes[0]);
  head.bytes.erase(0, 1);
  if (head.bytes.empty()) script_.pop_front();
  return b;
}

void FakeLine::PortSendString(std::string_view bytes) {
  if (CarrierGone()) {
    RaiseCarrierEvent();
    return;
  }
  sent_.append(bytes);
  // The answer goes into the script 30 ms ahead without moving lastAt_. One call gives one answer,
  // however many requests it holds.
  if (answerProbe_ && bytes.find("\x1b[6n") != std::string_view::npos)
    InsertInOrder(script_, Pending{clock_.NowMs() + 30, "\x1b[24;80R"});
}

bool FakeLine::PortCarrierLost() {
  return CarrierGone();
}

std::optional<int64_t> FakeLine::NextEventMs() const {
  std::optional<int64_t> next;
  int64_t now = clock_.NowMs();
  for (const Pending& p : script_)
    if (p.atMs > now) {
      next = p.atMs;
      break;
    }
  // Without a scripted hang-up, hangupAt_ is -1 and fails the first test.
  if (hangupAt_ > now && (!next || hangupAt_ < *next)) next = hangupAt_;
  return next;
}

// ---- FakeKeys

void FakeKeys::Press(uint16_t code, int64_t atMs) {
  int64_t at = atMs >= 0 ? atMs : std::max(lastAt_, clock_.NowMs());
  lastAt_ = std::max(lastAt_, at);
  InsertInOrder(script_, Pending{at, code});
}

void FakeKeys::PressText(std::string_view text, int64_t atMs) {
  // With the default atMs the first key fixes the time and the rest share it, in text order.
  for (char c : text) {
    Press(static_cast<uint8_t>(c), atMs);
  }
}

bool FakeKeys::InputReady() {
  return !script_.empty() && script_.front().atMs <= clock_.NowMs();
}

uint16_t FakeKeys::ReadKey() {
  if (!InputReady()) return 0;
  uint16_t k = script_.front().code;
  script_.pop_front();
  return k;
}

std::optional<int64_t> FakeKeys::NextEventMs() const {
  int64_t now = clock_.NowMs();
  for (const Pending& p : script_)
    if (p.atMs > now) return p.atMs;
  return std::nullopt;
}

// ---- FakePlatform

namespace {

// The console takes ownership; out keeps a plain pointer that is valid only while the console
// holds the keys.
std::unique_ptr<KeySource> MakeKeys(FakeClock& clock, FakeKeys*& out) {
  auto keys = std::make_unique<FakeKeys>(clock);
  out = keys.get();
  return keys;
}

}  // namespace

// keys_ is declared before console, so its null initializer has run before MakeKeys fills it.
FakePlatform::FakePlatform(LocalTime start)
    : clock(start), console(nullptr, MakeKeys(clock, keys_)) {}

std::string FakePlatform::ScreenRow(int row) const {
  std::string out;
  for (int c = 1; c <= kScreenCols; ++c) out += static_cast<char>(console.Model().At(row, c).ch);
  return out;
}

}  // namespace grhunt::fake
