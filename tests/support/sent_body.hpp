#pragma once
// The bytes a reply would send: its memory pieces as they are, its file
// pieces copied by the platform's file-to-socket call, as the server sends
// them (through a pipe; on Windows through a loopback connection, since the
// copy goes to sockets only there).

#include <string>

#include "server/answers/reply.hpp"

namespace leafpress::testing {

std::string SentBody(const Reply& reply);

}  // namespace leafpress::testing
