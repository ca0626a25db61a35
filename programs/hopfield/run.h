// The command's task, run (tasks.h) and reported whole: for a person (text), a program (JSON, its
// record) or a spreadsheet (CSV).
#pragma once

#include <optional>
#include <string>

#include "command.h"
#include "tasks.h"

// The report of the command's task on the command's files. Nothing when it fails (failure says why).
std::optional<std::string> RunTask(const Command& command, const ProgressReport& progress, Failure& failure);
