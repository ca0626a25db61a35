// What the tasks need of the platform they run on: files, standard input and the size of memory.
// streams.cpp and terminal.cpp of programs/hopfield/ give them natively (the Python module too),
// platform/web/terminal.cpp in the browser.
#pragma once

#include <string>

// Reads standard input as bytes, so that a pattern file's CR LF reaches the reader as it is.
bool ReadStandardInput(std::string& bytes);
// Reads a whole file as bytes; where it cannot, says why in error ("cannot open FILE: ...").
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);
// Bytes of memory this machine has; a memory that needs more is refused before it is tried.
double MemoryLimit();
// Says on standard error what to type and how to end it, only when standard input is a terminal:
// a person there would otherwise face a silent wait. Piped input is read in silence.
void PromptForInput(const std::string& what);
