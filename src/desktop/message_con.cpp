/*
 * Keeps the progress counters of nested displays and, in MessageCon, draws them as one line on the
 * standard error stream. Every display's steps and maximum feed the static run totals, which the
 * constructor starts and the destructor clears when the nesting count reaches zero. SetBarInc
 * filters steps by whole percentage, then SetBarCount throttles by time through Last_Tick and
 * calls the virtual Draw. MessageBase's Draw writes nothing, so only MessageCon shows output, and
 * its destructor blanks the line before the base destructor ends the run.
 */
#include "desktop/message_con.hpp"

#include <cmath>
#include <cstdio>

#include "platform/platform.hpp"
#include "text/number_text.hpp"
#include "text/strings.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

constexpr uint32_t kMinSteps = 10;       // fewer steps are not worth a line
constexpr double kRedrawGapMs = 100.0;  // at most one redraw per this time
constexpr uint32_t kBarWidth = 20;

std::wstring FromPointer(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

// "( count / max )"
std::wstring CountText(uint32_t count, uint32_t max) {
  return Bracket_Add(QuotM_Add(To_tstring(count, 10) + L" / " + To_tstring(max, 10), L' '), L'(');
}

double Fraction(uint32_t count, uint32_t max) {
  // The run total keeps growing after a display restarts its count, so it can pass the run
  // maximum; that case gives 0.0 instead of more than 1.0, which keeps the bar within its 20
  // characters.
  if (max == 0 || count > max) return 0.0;
  return static_cast<double>(count) / static_cast<double>(max);
}

// Bytes, not wide output: a wide write would fix the stream's orientation
// and break every narrow write to it that follows.
void WriteToStderr(const std::wstring& text) {
  const std::string bytes = utf8::Encode(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---- MessageBase ------------------------------------------------------------------

uint32_t (*MessageBase::TickSource)() = &platform::TickCount;

// Milliseconds as a double: the two factors cancel, so 1234 ticks give 1234.0.
double MessageBase::Now() { return TickSource() * 0.001 * 1000.0; }

// A negative nesting count is treated as zero, and only the outermost display clears the run
// totals.
MessageBase::MessageBase(const wchar_t* msg, uint32_t max) : BarCount(0), BarMax(0), Drawn(false) {
  if (NestLevel < 0) NestLevel = 0;
  if (NestLevel == 0) {
    R_Message.clear();
    R_Counter = 0;
    RMCounter = 0;
  }
  ++NestLevel;
  // Last_Tick is 0.0 before the first redraw of a run or after MessageCon::Reset, so the display
  // made then sets it, and the first redraw waits the 100 ms gap from here.
  if (Last_Tick == 0.0) Last_Tick = Now();
  Message = FromPointer(msg);
  // A maximum below 10 leaves BarMax at 0, which makes SetBarInc refuse every step.
  if (max >= kMinSteps) {
    RMCounter += max;
    BarMax = max;
  }
}

MessageBase::~MessageBase() {
  BarCount = 0;
  BarMax = 0;
  Drawn = false;
  if (--NestLevel < 0) NestLevel = 0;
  if (NestLevel == 0) {
    R_Message.clear();
    R_Counter = 0;
    RMCounter = 0;
  }
}

bool MessageBase::Reset() {
  BarCount = 0;
  BarMax = 0;
  Drawn = false;
  return true;
}

bool MessageBase::SetBar(const wchar_t* msg, uint32_t max) {
  SetMessage(msg);
  SetBarMax(max);
  return true;
}

bool MessageBase::SetBarMax(uint32_t max) {
  if (max < kMinSteps) return false;
  // Adds only the difference: raising a display from 20 to 50 adds 30 to RMCounter, and lowering
  // it from 20 to 15 takes 5 away.
  RMCounter = RMCounter + max - GetBarMax();
  BarMax = max;
  return true;
}

bool MessageBase::SetMessage(const wchar_t* msg) {
  Message = FromPointer(msg);
  return true;
}

bool MessageBase::SetBarInc() {
  if (GetBarMax() == 0) return false;
  // At the maximum the count restarts: with max 10, the step after 10 gives 0.
  if (GetBarCount() < GetBarMax()) {
    ++BarCount;
  } else {
    BarCount = 0;
  }
  ++R_Counter;
  const uint32_t c = GetBarCount();
  const uint32_t x = GetBarMax();
  // Unsigned on purpose: c - 1 wraps at 0, so a restart counts as a change.
  if ((c - 1) * 100 / x == c * 100 / x) return true;
  // Reached only when the whole percentage changed: with max 200, the step from 1 to 2 moves the
  // value from 0 to 1 and redraws, while the step from 2 to 3 stays at 1 and returns before this.
  return SetBarCount(BarCount);
}

bool MessageBase::SetBarCount(uint32_t cnt) {
  if (cnt > GetBarMax()) return false;
  BarCount = cnt;
  // The run total is kept at least at this display's count, so setting a count directly also moves
  // the run's bar.
  if (R_Counter < GetBarCount()) R_Counter = GetBarCount();
  const double now = Now();
  // The gap is measured in both directions, so a tick count that wrapped or went back still allows
  // a redraw once it is 100 ms away from Last_Tick.
  if (std::fabs(now - Last_Tick) < kRedrawGapMs) return true;
  Last_Tick = now;
  return Draw();
}

uint32_t MessageBase::GetBarCount() { return BarCount; }
uint32_t MessageBase::GetBarMax() { return BarMax; }

uint32_t MessageBase::GetCountPos(uint32_t m) { return static_cast<uint32_t>(GetCountPos() * m); }
double MessageBase::GetCountPos() { return Fraction(BarCount, BarMax); }

uint32_t MessageBase::GetCountR_Pos(uint32_t m) {
  return static_cast<uint32_t>(GetCountR_Pos() * m);
}
double MessageBase::GetCountR_Pos() { return Fraction(R_Counter, RMCounter); }

std::wstring MessageBase::GetCountStr() { return CountText(BarCount, BarMax); }

std::wstring MessageBase::GetCountR_Str() {
  if (RMCounter <= 1) return std::wstring();
  return CountText(R_Counter, RMCounter);
}

bool MessageBase::Draw() { return false; }

// ---- MessageCon ---------------------------------------------------------------------

MessageCon::MessageCon(const wchar_t* msg, uint32_t max) : MessageBase(L"", 0), DrawnWidth(0) {
  // The base was given no maximum and added nothing, so the maximum is added here; GetBarMax() is
  // still 0, so the run sum grows by the whole max.
  Message = FromPointer(msg);
  if (max >= kMinSteps) {
    RMCounter += max - GetBarMax();
    BarMax = max;
  }
}

// The line is blanked before ~MessageBase runs and possibly ends the run.
MessageCon::~MessageCon() { MessageCon::Reset(); }

bool MessageCon::Reset() {
  if (Drawn) {
    // As many spaces as the longest line drawn, so no character of it is left. Forgetting the
    // redraw time lets the next display's construction restart the 100 ms wait from itself.
    WriteToStderr(std::wstring(DrawnWidth, L' ') + L"\r");
    Last_Tick = 0.0;
  }
  BarCount = 0;
  BarMax = 0;
  DrawnWidth = 0;
  Drawn = false;
  return true;
}

bool MessageCon::Draw() {
  const std::wstring r = GetCountR_Str();
  std::wstring bar(kBarWidth, L'.');
  // Both the length replaced and the number of stars are the run's progress over 20 characters: 7
  // of 30 steps gives 4, so "****" and 16 dots. The test is on this display's own maximum.
  if (GetBarMax() > 0) bar.replace(0, GetCountR_Pos(kBarWidth), GetCountR_Pos(kBarWidth), L'*');
  const std::wstring line = Message + L"    " + r + L"    " + bar + L"\r";
  WriteToStderr(line);
  // DrawnWidth only grows until Reset, so the blanking covers a longer earlier line.
  if (DrawnWidth < line.size()) DrawnWidth = static_cast<uint32_t>(line.size());
  Drawn = true;
  return true;
}

}  // namespace leafpress
