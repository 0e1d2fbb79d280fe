// CPU seconds (user + system) of the whole process, of the calling thread, and of
// the process's threads whose names begin with a prefix.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

inline double ProcessCpu() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

inline double ThreadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double ThreadsCpu(const char* prefix) {
  const double tick = double(sysconf(_SC_CLK_TCK));
  double total = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string at = std::string("/proc/self/task/") + task->d_name;
    char name[32] = {};
    if (FILE* comm = std::fopen((at + "/comm").c_str(), "r")) {
      if (!std::fgets(name, sizeof name, comm)) name[0] = 0;
      std::fclose(comm);
    }
    if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) continue;
    // Fields 14 and 15 of stat, user and system ticks, after the name in parentheses.
    if (FILE* stat = std::fopen((at + "/stat").c_str(), "r")) {
      char line[1024] = {};
      unsigned long user = 0, system = 0;
      if (std::fgets(line, sizeof line, stat))
        if (const char* rest = std::strrchr(line, ')'))
          std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
      std::fclose(stat);
      total += double(user + system) / tick;
    }
  }
  closedir(tasks);
  return total;
}
