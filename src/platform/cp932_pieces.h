#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/cp932_table.h"

// A large CP932 text decoded in pieces, side by side: where it can be cut and
// how many UTF-16 units each piece gives.
namespace tzo::detail {

// True when no code has a second byte below 0x40. Decoding then always starts
// afresh at such a byte, so the text can be cut there into pieces that decode
// apart exactly as they would in one go.
bool cutsAtLowBytes(const Cp932Table& table);

// Cuts `bytes` into up to `count` pieces of about equal size, each after the
// first starting at a byte below 0x40 (a piece without one joins the next).
std::vector<std::string_view> cp932Pieces(std::string_view bytes, std::size_t count);

// The units the decoding of `bytes` gives, bytes it keeps included: one per
// step, a step taking two bytes where a lead byte and the next form a code.
std::size_t cp932TextUnits(std::string_view bytes);

}  // namespace tzo::detail
