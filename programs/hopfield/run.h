// The command's task, run (tasks.h) and reported whole: for a person (text), a program (JSON, its
// record) or a spreadsheet (CSV).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "command.h"
#include "tasks.h"

// Where a report's first pieces go while its task still runs: a run's states, as they are made.
using Write = std::function<void(const std::string& piece)>;
// The report of the command's task on the command's files, less what it gave write on the way (a
// run's heading and states). Nothing when it fails (failure says why), and then nothing was written.
std::optional<std::string> RunTask(const Command& command, const ProgressReport& progress, Failure& failure, const Write& write);
