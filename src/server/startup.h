// Start-up of the server process: log file, banner, command line, the client connection in
// spawned or listening mode, the shutdown-event thread, keep-alive, channels and the service,
// then the request loop. Kept apart from the loop because it runs once and ends the process on
// every failure.
#pragma once

#include <cstdint>
#include <string>

// The process entry: 0 after a clean client disconnect; every other end exits.
int serverMain(int argc, char** argv);

// The log file's name for the local time and process id: "log.TCP.%02d%02d%02d.%02d%02d%02d.%lu"
// with the year counted from 1900.
std::string logFileName(const struct tm& local, uint32_t processId);
// The log directory from the TEMP value (or the system's), "\" made "/", ending in one "/";
// empty when the value is empty or longer than 260 characters.
std::string logDirectory(const char* temp);

// "%.256s (Facility: %s, Severity: %s, Code: %d, External Code: %d)".
class Status;
std::string startupFailureText(const Status& status);

// The words of a remote command line that go to the argument handler: split at blanks and tabs,
// a leading "exec" skipped and then the program's name.
#include <vector>
std::vector<std::string> remoteArguments(const char* commandLine);
