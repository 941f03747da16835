/*
 * Starts kavri with fork and execv, with pipes on its standard input and output. Whatever is read
 * gathers in out_, which waitForOutput searches and finish returns whole. A pid_ above zero marks
 * a process still to be waited for, and a descriptor of -1 one that is closed.
 */
#include "support/kavri_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavri::testing {

KavriChild::KavriChild(const std::string& directory, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  std::string errPath = io_.file("err");
  std::vector<std::string> argv = {KAVRI_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    // The originals go once they are duplicated. If the child kept in[1], its own input would
    // never end when the test closes the other copy.
    for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    // _exit leaves out the exit handlers and stream buffers copied from the test process.
    _exit(127);
  }
  // While the test held out[1], reading the output would never reach its end.
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

KavriChild::~KavriChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

void KavriChild::write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void KavriChild::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void KavriChild::closeOutput() {
  if (output_ >= 0) close(output_);
  output_ = -1;
}

bool KavriChild::waitForOutput(const std::string& text) {
  char buffer[4096];
  // Searches all output so far, so text split between two reads is found and text read earlier
  // returns at once.
  while (out_.find(text) == std::string::npos) {
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void KavriChild::signal(int number) { kill(pid_, number); }

RunResult KavriChild::finish() {
  closeInput();
  // Emptying the pipe before waiting matters: a child blocked on a full pipe would never end.
  waitForOutput(std::string(1, '\0'));  // reads to the end: kavri prints no zero byte
  int raw = 0;
  waitpid(pid_, &raw, 0);
  // Keeps the destructor from killing and waiting for a process that is already gone.
  pid_ = -1;
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = out_;
  result.err = io_.read("err");
  return result;
}

}  // namespace kavri::testing
