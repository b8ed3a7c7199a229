#pragma once
// The folder index response: the page of a mapped path, built, stored as a
// numbered file in the dated work folder, and handed back for sending.

#include <cstdint>
#include <string>

#include "server/index_store.hpp"

namespace leafpress {

// The file name of the index page numbered `counter` on `port`: the port,
// "_", the counter in at least four digits, ".htm".
//   51234, 1     => L"51234_0001.htm"
//   51234, 10000 => L"51234_10000.htm"
std::wstring Index_FileName(uint16_t port, int32_t counter);

// Builds the index page of a mapped path, raises the counter (before use:
// the first page of a run is number 1), hands the page to `store` to be
// kept as a numbered file in the dated work folder, and gives the bytes to
// send: the page just built, which is what the stored file holds, and is
// sent all the same when it cannot be stored (server/index_store.hpp).
std::string Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                          IndexStore& store);

}  // namespace leafpress
