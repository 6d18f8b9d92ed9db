// Opening: every reason a port does not open has its status and its words,
// and nothing is ever written where no serial device is.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/box/box_process.h"
#include "tests/lib/lib_fixture.h"

namespace orphy::lib_tests {
namespace {

namespace fs = std::filesystem;

// A temporary folder for one test, removed with its contents at the end of the scope. If mkdtemp
// fails, folder_ stays empty and the destructor removes nothing.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orphy-lib-test-XXXXXX";
    if (mkdtemp(pattern) != nullptr) folder_ = pattern;
  }
  ~Scratch() {
    // With an error_code, remove_all reports a file system error instead of throwing it; an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

struct OpenCase {
  std::string port;
  orphy_status status;
  std::string words;  // a part of the last error
};

TEST(LibOpen, EachReasonHasItsStatusAndNoBoxComesBack) {
  Scratch scratch;
  // Nobody opens the other end of this FIFO, so a blocking open for only reading or only writing
  // would hang here instead of returning a status.
  const std::string fifo = scratch.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(scratch.path("folder"));
  const OpenCase cases[] = {
      {"", ORPHY_ERR_ARGUMENT, "empty"},
      {std::string(600, 'x'), ORPHY_ERR_ARGUMENT, "longer"},
      {"Com9:", ORPHY_ERR_NO_PORT, "no such port"},
      {scratch.path("missing"), ORPHY_ERR_NO_PORT, "no such port"},
      {scratch.path("folder"), ORPHY_ERR_NOT_SERIAL, "a folder"},
      {fifo, ORPHY_ERR_NOT_SERIAL, "a FIFO"},
      {"/dev/null", ORPHY_ERR_NOT_SERIAL, "no terminal"},
  };
  for (const OpenCase& c : cases) {
    // Starts as a bogus non-null pointer, so the nullptr check below proves that orphy_open itself
    // cleared it on failure. The pointer is never dereferenced here.
    orphy_box* box = reinterpret_cast<orphy_box*>(0x1);
    EXPECT_EQ(orphy_open(c.port.c_str(), &box), c.status) << c.port;
    EXPECT_EQ(box, nullptr) << c.port;
    EXPECT_NE(last_error().find(c.words), std::string::npos) << c.port << ": " << last_error();
  }
  orphy_box* box = nullptr;
  EXPECT_EQ(orphy_open(nullptr, &box), ORPHY_ERR_ARGUMENT);
  // The same path gets ORPHY_ERR_NOT_SERIAL in the table above; here the missing result pointer
  // decides the status.
  EXPECT_EQ(orphy_open("/dev/null", nullptr), ORPHY_ERR_ARGUMENT);
}

// The fault this mends: a mistyped path naming a file got the commands
// written into it.
TEST(LibOpen, ARegularFileIsRefusedAndLeftUntouched) {
  Scratch scratch;
  const std::string file = scratch.path("notes.txt");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // its time is read on the next line.
  std::ofstream(file) << "keep me\n";
  const fs::file_time_type written = fs::last_write_time(file);

  orphy_box* box = nullptr;
  EXPECT_EQ(orphy_open(file.c_str(), &box), ORPHY_ERR_NOT_SERIAL);
  EXPECT_NE(last_error().find(file + ": not a serial device (a regular file)"), std::string::npos) << last_error();
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(orphy_set_bit(box, 3, 1), ORPHY_ERR_CLOSED);

  EXPECT_EQ(box_tests::read_file(file), "keep me\n");
  // The time is compared as well as the text, since writing the same bytes back would leave the
  // text equal.
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST(LibOpen, APortAnotherProgramHoldsIsBusy) {
  OpenBox holder;
  ASSERT_EQ(holder.problem(), "");
  orphy_box* second = nullptr;
  // Both sessions belong to this one process, so the refusal has to work between two opens and not
  // just between two processes.
  EXPECT_EQ(orphy_open(holder.box().link().c_str(), &second), ORPHY_ERR_BUSY);
  EXPECT_NE(last_error().find("held by another program"), std::string::npos) << last_error();
  EXPECT_EQ(second, nullptr);
  // Once the first lets go, the port opens.
  ASSERT_EQ(orphy_close(holder.session()), ORPHY_OK);
  // The holder's destructor will close its session a second time; that call returns
  // ORPHY_ERR_CLOSED, which the destructor ignores.
  ASSERT_EQ(orphy_open(holder.box().link().c_str(), &second), ORPHY_OK) << last_error();
  EXPECT_EQ(orphy_close(second), ORPHY_OK);
}

// Root opens any device: there the open runs in a child that has become an
// ordinary user first, and reports through its exit code.
TEST(LibOpen, ADeviceTheUserMayNotOpenNamesTheDialoutGroup) {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Mode 0 shuts out even the owner of the terminal, so an ordinary user gets a permission error
  // whoever created it.
  ASSERT_EQ(chmod(name, 0), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once setuid has given up root, setgid would no longer be
    // allowed. Exit code 90 tells a failed change of user from a failed check, which gives 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    orphy_box* box = nullptr;
    const orphy_status status = orphy_open(name, &box);
    // _exit ends the child without running exit handlers or flushing the stdio buffers copied from
    // the parent, and keeps it from going on into the remaining tests. A gtest failure recorded in
    // the child would not reach the parent, hence the exit code.
    _exit(status == ORPHY_ERR_PERMISSION && last_error().find("dialout") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so this must hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(slave);
  close(master);
}

TEST(LibOpen, ComNFollowsOrphyComN) {
  box_tests::RunningBox box({"--analog", "2=255"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  setenv("ORPHY_COM4", box.link().c_str(), 1);
  orphy_box* session = nullptr;
  const orphy_status opened = orphy_open("Com4:", &session);
  // Unset before the assertion: a failing ASSERT returns from the test at once and would leave the
  // variable set for later tests.
  unsetenv("ORPHY_COM4");
  ASSERT_EQ(opened, ORPHY_OK) << last_error();
  const char* path = nullptr;
  ASSERT_EQ(orphy_port_path(session, &path), ORPHY_OK);
  // The session reports the path that the variable gave, not the name "Com4:" that was passed in.
  EXPECT_EQ(std::string(path), box.link());
  double volts = 0;
  EXPECT_EQ(orphy_read_volts(session, 2, &volts), ORPHY_OK) << last_error();
  // The box answers 255 on channel 2, and the library turns that count into exactly 5.0 V.
  EXPECT_EQ(volts, 5.0);
  EXPECT_EQ(orphy_close(session), ORPHY_OK);
}

TEST(LibClosed, CallsOnNullAndClosedBoxesGetAStatus) {
  OpenBox open;
  ASSERT_EQ(open.problem(), "");
  // Keeps the handle's value after the close. From here on it is only passed to the library and
  // compared, never dereferenced by the test.
  orphy_box* const box = open.session();
  ASSERT_EQ(orphy_close(box), ORPHY_OK);

  for (orphy_box* gone : {box, static_cast<orphy_box*>(nullptr)}) {
    double volts = 0;
    int value = 0;
    const char* path = nullptr;
    // Closing NULL is a no-op, as free(NULL) is; closing twice is an error.
    EXPECT_EQ(orphy_close(gone), gone == nullptr ? ORPHY_OK : ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_read_volts(gone, 0, &volts), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_read_raw(gone, 0, &value), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_read_bit(gone, 0, &value), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_set_level(gone, 1), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_set_volts(gone, 1.0, nullptr), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_set_bit(gone, 1, 1), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_output_level(gone, &value), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_output_bit(gone, 1, &value), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_reopen(gone), ORPHY_ERR_CLOSED);
    EXPECT_EQ(orphy_port_path(gone, &path), ORPHY_ERR_CLOSED);
    EXPECT_NE(last_error(), "");
  }
  // A box that is closed stays closed, even when new ones are opened.
  OpenBox another;
  ASSERT_EQ(another.problem(), "");
  // The new session must not get the old handle's value, or the next call with the stale handle
  // would set the level on the new box.
  EXPECT_NE(another.session(), box);
  EXPECT_EQ(orphy_set_level(box, 1), ORPHY_ERR_CLOSED);
  // Pointers for results must be there.
  EXPECT_EQ(orphy_read_volts(another.session(), 0, nullptr), ORPHY_ERR_ARGUMENT);
  // The session is open, so the status comes from the null pointer alone; a closed session would
  // give ORPHY_ERR_CLOSED.
  EXPECT_EQ(orphy_output_level(another.session(), nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_port_path(another.session(), nullptr), ORPHY_ERR_ARGUMENT);
}

TEST(LibLastError, IsClearedBySuccessAndCutToTheBuffer) {
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open("", &box), ORPHY_ERR_ARGUMENT);
  const std::string full = last_error();
  // Five or more characters are needed, or the five-byte buffer below would not cut anything.
  ASSERT_GT(full.size(), 4u);
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // The return value is the full length even though only four characters and the NUL fit. Filling
  // the buffer with x beforehand means the terminator must come from the library.
  EXPECT_EQ(orphy_last_error(small, sizeof small), full.size());
  EXPECT_EQ(std::string(small), full.substr(0, 4));

  orphy_channel channel{};
  ASSERT_EQ(orphy_parse_channel("A1", 0, &channel), ORPHY_OK);
  // The successful parse above has emptied the message: the length is 0 and the buffer gets just a
  // terminator, replacing the four characters left from before.
  EXPECT_EQ(orphy_last_error(small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

}  // namespace
}  // namespace orphy::lib_tests
