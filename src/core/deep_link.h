// The deep-link intake: every link that reaches the program (at start, from
// a second instance, or while it runs) goes through handle_deep_link on the
// thread that received it.
//
// A link whose SHA-256 equals the last one taken in, less than 2 s after it
// (on the monotonic clock), is a repeat and changes nothing. Every other link
// moves the sequence number, replaces the one pending link with what
// check_deep_link makes of it, then "incoming-changed" is emitted and the
// window "main" brought forward (also when the intake mutex is poisoned).
// The link text is never logged: it carries a key.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"

namespace lumivane {

inline constexpr std::chrono::milliseconds kDeepLinkRepeatWindow{2000};

void handle_deep_link(AppState& state, std::string_view link);

// An argument of our scheme: one deep_links_in_arguments takes, or one that
// starts like it but does not parse (it may carry a key all the same).
bool is_deep_link_argument(std::string_view argument);

// The links of our scheme among a command line's arguments (the first, the
// program itself, is skipped), each in the URL parser's normalised form, in
// order. Other arguments are left alone.
std::vector<std::string> deep_links_in_arguments(const std::vector<std::string>& argv);
// The same, at a given instant of the monotonic clock (for tests).
void handle_deep_link(AppState& state, std::string_view link, std::chrono::steady_clock::time_point now);

}  // namespace lumivane
