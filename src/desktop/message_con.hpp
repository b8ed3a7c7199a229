#pragma once
// Console progress display: one line on the standard error stream showing a
// caption, the step count and a bar of 20 characters, redrawn in place with a
// carriage return and blanked when the display ends.
//
// Displays nest. While any display is alive (a "run"), every display adds
// its steps and its step maximum to totals shared by all of them, and each
// line shows those run totals, so a nested operation shows one line overall:
//   caption + "    " + "( 5 / 20 )" + "    " + "*****..............." + "\r"
//
// A display with fewer than 10 steps is inactive: it counts nothing and
// draws nothing. Redraws are throttled: SetBarInc redraws only when the
// whole percentage of its own display changes, and no display redraws within
// 100 ms of the previous redraw of any display. The first redraw of a run
// waits 100 ms from the first display's creation.
//
// The shared totals are plain statics: use displays from one thread.

#include <cstdint>
#include <string>

namespace leafpress {

// The counters and totals; draws nothing.
class MessageBase {
 public:
  // Starts a run when no other display is alive. With max of 10 or more the
  // display is active with max steps (as SetBarMax); otherwise inactive.
  MessageBase(const wchar_t* msg, uint32_t max);
  // Ends the run when this is the last live display.
  virtual ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Clears the counters of this display (not the run totals). Gives true.
  virtual bool Reset();
  // SetMessage, then SetBarMax; gives true whatever SetBarMax gave.
  virtual bool SetBar(const wchar_t* msg, uint32_t max);
  // A new step maximum, added to the run's sum as the difference to the old
  // one; false and no change when max is below 10.
  virtual bool SetBarMax(uint32_t max);
  // A new caption, shown from the next redraw on. Gives true.
  virtual bool SetMessage(const wchar_t* msg);
  // One step; a step beyond the maximum starts the count again at 0 (the run
  // total still grows). Redraws when the whole percentage changed and the
  // throttle allows. False only for an inactive display.
  virtual bool SetBarInc();
  // Sets the step count and redraws when the throttle allows; false and no
  // change when cnt is above the maximum.
  virtual bool SetBarCount(uint32_t cnt);
  virtual uint32_t GetBarCount();
  virtual uint32_t GetBarMax();
  // Progress of this display scaled to m, truncated: 3 of 10 steps, m 20 => 6.
  virtual uint32_t GetCountPos(uint32_t m);
  // Progress of this display from 0.0 to 1.0; 0.0 when inactive or past the end.
  virtual double GetCountPos();
  // Progress of the run scaled to m, truncated: 7 of 30, m 20 => 4.
  virtual uint32_t GetCountR_Pos(uint32_t m);
  // Progress of the run from 0.0 to 1.0; 0.0 without a maximum or past the end.
  virtual double GetCountR_Pos();
  // "( 3 / 10 )" for 3 steps of 10.
  virtual std::wstring GetCountStr();
  // The same form for the run totals; empty while the run maximum is at most 1.
  virtual std::wstring GetCountR_Str();
  // Writes nothing; gives false.
  virtual bool Draw();

 protected:
  std::wstring Message;
  uint32_t BarCount;
  uint32_t BarMax;
  bool Drawn;

  static inline int32_t NestLevel = 0;     // live displays
  static inline uint32_t R_Counter = 0;    // steps of the current run
  static inline uint32_t RMCounter = 0;    // sum of the step maxima of the run
  static inline double Last_Tick = 0.0;    // last redraw in ms; 0.0: none recorded
  static inline std::wstring R_Message;    // emptied at the start and end of a run

  // The tick count in milliseconds, from TickSource.
  static double Now();
  // platform::TickCount; tests put a clock of their own here.
  static uint32_t (*TickSource)();
};

// Draws the line on the standard error stream (as UTF-8).
class MessageCon : public MessageBase {
 public:
  MessageCon(const wchar_t* msg, uint32_t max);
  // Blanks the line if one was drawn, then ends the run if this was the last
  // live display.
  ~MessageCon() override;

  // Blanks a drawn line (as many spaces as the longest line, then "\r") and
  // forgets the last redraw time; then clears the counters. Gives true.
  bool Reset() override;
  // Writes caption, four spaces, GetCountR_Str(), four spaces, the bar and
  // "\r" (no line feed). Gives true.
  bool Draw() override;

 protected:
  uint32_t DrawnWidth;  // longest line written since the last reset, "\r" included
};

}  // namespace leafpress
