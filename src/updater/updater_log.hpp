#pragma once

// The updater's log records, under one target so that a reader can follow an update from check to install.

#include <string_view>

#include "updater/updater_error.hpp"
#include "util/log.hpp"

namespace kelvo::updater {

inline void log_error(std::string_view text) { util::log(util::LogLevel::Error, log_target, text); }
inline void log_info(std::string_view text) { util::log(util::LogLevel::Info, log_target, text); }
inline void log_debug(std::string_view text) { util::log(util::LogLevel::Debug, log_target, text); }

}  // namespace kelvo::updater
