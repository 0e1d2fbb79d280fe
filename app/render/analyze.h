// tonalift-render --analyze FILE...: the length, tempo and key of many songs, one
// line each (tab-separated, or a JSON array), analysed in parallel.
#pragma once

#include <string>

// Whether the command line asks for the analysis (it holds --analyze).
bool WantsAnalysis(int argc, char** argv);

// Runs the analysis for the command line; returns the program's exit code: 0 when
// every file was analysed, 1 when one or more could not be, 2 for bad arguments.
int RunAnalysis(int argc, char** argv);

// A field of a tab-separated table: a tab, line break or backslash in it is written as
// \t, \n, \r or \\, so that every line holds one file and every tab ends a field.
std::string TsvField(const std::string& text);
