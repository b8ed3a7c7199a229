#pragma once
// Windows of the desktop, as far as the system needs to name them.

namespace leafpress::platform {

// A window of the desktop, passed on as the owner of what the desktop shows;
// null when there is none.
using Window = void*;

}  // namespace leafpress::platform
