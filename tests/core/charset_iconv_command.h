// Runs the system's iconv command over bytes, for comparing conversions.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char **environ;

// The command's output for `iconv -f from -t to` over input; false when it
// could not run or failed.
inline bool run_iconv_command(const char *from, const char *to, const std::string &input, std::string &output) {
  char path[] = "/tmp/qor_iconv_input_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool ok = write(fd, input.data(), input.size()) == (ssize_t)input.size();
  close(fd);
  int pipefd[2];
  if (!ok || pipe(pipefd) != 0) {
    unlink(path);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  char *argv[] = {(char *)"iconv", (char *)"-f", (char *)from, (char *)"-t", (char *)to, path, nullptr};
  pid_t pid;
  int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  output.clear();
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0) output.append(buffer, (size_t)n);
  }
  close(pipefd[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  unlink(path);
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
