#include "terminal/detail/curses_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace torven::terminal {
namespace {

// What a pipe standing in for the terminal holds.
std::string Unread(int fd) {
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  return got;
}

void Put(FILE* file, const std::string& bytes) {
  ASSERT_EQ(write(fileno(file), bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

TEST(CursesOutputTest, WhatIsWrittenWhileCaughtIsHandedBackAndTheTerminalGetsTheRest) {
  int terminal[2];
  ASSERT_EQ(pipe2(terminal, O_CLOEXEC | O_NONBLOCK), 0);
  {
    CursesOutput output(terminal[1]);
    ASSERT_NE(output.File(), nullptr);
    Put(output.File(), "modes ");
    // A whole repaint is far more than a terminal's buffer takes at once: it never waits.
    const std::string repaint(200000, 'r');
    EXPECT_EQ(output.Catch([&] { Put(output.File(), repaint); }), repaint);
    EXPECT_EQ(output.Catch([] {}), "");
    Put(output.File(), "and after");
  }
  EXPECT_EQ(Unread(terminal[0]), "modes and after");
  close(terminal[0]);
  close(terminal[1]);
}

}  // namespace
}  // namespace torven::terminal
