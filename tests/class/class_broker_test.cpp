// The real `orphy class` against a real Mosquitto, with test stations that
// keep their own files: what a teacher downloads must be what the benches
// wrote, through a broker outage and a restart of `orphy class` itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/box/box_process.h"
#include "tests/mqtt/broker_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orphy::mqtt_tests::TestBroker;
namespace fs = std::filesystem;

// /proc/self/exe links to the running test program; the other programs of the build are expected
// in the same folder.
fs::path bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program of the build, its output in `log`.
class Program {
public:
  Program(const std::string& name, std::vector<std::string> args, const fs::path& log) : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      // The child opens the log itself and truncates it, so each start begins with an empty file.
      // Both streams share one descriptor's offset and do not overwrite each other.
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv;
      const std::string path = (bin_dir() / name).string();
      // execv wants pointers to non-const char but does not change the strings, so the cast is
      // sound.
      argv.push_back(const_cast<char*>(path.c_str()));
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  // A test that leaves early through a failed ASSERT still kills and reaps its programs here.
  // After a normal end this does nothing.
  ~Program() { stop(SIGKILL); }
  // The exit code, or -signal.
  int stop(int signal = SIGTERM) {
    // Once the child is reaped, pid_ is -1 and the stored code is the answer. Going on to kill()
    // with -1 would signal every process the user may signal.
    if (pid_ <= 0) return code_;
    kill(pid_, signal);
    return wait();
  }
  // Waits without a limit, so tests call wait_for() first and use this to fetch the code. An exit
  // with 2 gives 2, and a death by SIGKILL gives -9.
  int wait() {
    if (pid_ <= 0) return code_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return code_;
  }
  // Polls every 50 ms and reaps the child when it has ended, storing the code so that a later
  // wait() returns at once. On false the program is still running and still owned by this object.
  bool wait_for(std::chrono::seconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (pid_ <= 0) return true;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string output() const { return read_file(log_); }

private:
  fs::path log_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// Repeats the check every 100 ms until it holds or the time is up. The last call after the
// deadline counts a condition that came true during the final sleep, and it means that the check
// runs at least once.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds within = 20s) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return check();
}

// Gives each test a broker of its own, whose folder also takes the logs, the stations' files and
// the downloads. Tests start `orphy class` with start_class(), start stations next to it, and then
// poll its /update page until the expected state shows. What the page and the downloads say is
// compared with the files the stations wrote themselves.
class ClassWithBroker : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
    folder = broker.folder();
  }

  // Returns once the program has printed its address and its page says it is connected to the
  // broker. Stations started earlier than that could send rows before anyone has subscribed. A
  // second run with the same client id is, to the broker, the same client coming back.
  void start_class(const std::string& client_id = "class-under-test") {
    watcher = std::make_unique<Program>(
        "orphy", std::vector<std::string>{"class", "--broker", broker.url("lab"), "--client-id", client_id},
        folder / ("class-" + std::to_string(++class_runs) + ".log"));
    std::smatch match;
    // The port is not known beforehand; it is read from the address line, which may not be in the
    // log yet on the first tries.
    ASSERT_TRUE(eventually([&] {
      const std::string text = watcher->output();
      static const std::regex address(R"(class: http://127\.0\.0\.1:(\d+)/)");
      if (!std::regex_search(text, match, address)) return false;
      port = std::stoi(match[1]);
      return true;
    }, 10s)) << watcher->output();
    ASSERT_TRUE(eventually([&] { return update().value("connected", false); }, 10s));
  }

  // Starts a test station that publishes its rows and also writes them to own-<name> in the
  // broker's folder, the reference for later comparisons. Only tsv changes the extension;
  // csv-semicolon is a .csv file too.
  std::unique_ptr<Program> station(const std::string& name, unsigned rows, int every_ms,
                                   const std::string& format = "csv") {
    const std::string ext = format == "tsv" ? ".tsv" : ".csv";
    auto program = std::make_unique<Program>(
        "class-test-station",
        std::vector<std::string>{"--port", std::to_string(broker.port()), "--prefix", "lab", "--station", name,
                                 "--rows", std::to_string(rows), "--every-ms", std::to_string(every_ms), "--file",
                                 (folder / ("own-" + name + ext)).string(), "--format", format},
        folder / ("station-" + name + ".log"));
    return program;
  }

  // As Debian's mosquitto ships: the broker keeps its sessions and the
  // messages it holds across a restart. Without it, the rows in its hands
  // when it stops are gone, and a watcher is forgotten until it subscribes again.
  void persist_like_debian() {
    // The broker has to be down while its configuration changes, since it is read at the start.
    broker.stop();
    const fs::path config = folder / "mosquitto.conf";
    std::string text = read_file(config);
    const auto at = text.find("persistence false\n");
    ASSERT_NE(at, std::string::npos);
    // Started as root, the broker goes on as the user mosquitto: its store
    // needs a folder that user may write.
    const fs::path store = folder / "store";
    fs::create_directories(store);
    // The execute right lets another user pass through the folder to the store without being able
    // to list it.
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(store, fs::perms::all);
    // 18 is the length of "persistence false" with its newline, so exactly that line is replaced.
    text.replace(at, 18, "persistence true\npersistence_location " + store.string() + "/\n");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the broker starts.
    std::ofstream(config) << text;
    ASSERT_TRUE(broker.start()) << broker.log();
  }

  // Fetches the page's data. No answer, or one other than 200, gives an empty object, so callers
  // that read with value() get their default and eventually() tries again instead of failing on an
  // exception.
  json update() {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get("/update");
    if (!reply || reply->status != 200) return json::object();
    return json::parse(reply->body);
  }

  // An unknown station gives an empty object, the same as no answer, so a test can poll for a
  // station that has not shown up yet.
  json station_info(const std::string& name) {
    for (const json& info : update().value("stations", json::array()))
      if (info["name"] == name) return info;
    return json::object();
  }

  // "missing rows: 41 42 ..." as the page got them.
  std::string missing_rows(const std::string& name) {
    // Only used to explain a failure. With 4 rows expected and rows 0, 1 and 3 on the page, the
    // text is "missing rows: 2". Row numbers at or above the expected count are skipped, as they
    // have no place in the vector.
    const json info = station_info(name);
    std::vector<bool> seen(info.value("expected", 0));
    for (const json& row : info.value("rows", json::array()))
      if (row[0].get<std::size_t>() < seen.size()) seen[row[0].get<std::size_t>()] = true;
    std::string text = "missing rows:";
    for (std::size_t n = 0; n < seen.size(); ++n)
      if (!seen[n]) text.append(" ").append(std::to_string(n));
    return text + "\n";
  }

  std::string download(const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get(path);
    // The marker differs from an empty file, so a failed download cannot pass as equal to a file
    // that is missing or empty.
    return reply && reply->status == 200 ? reply->body : "<no answer>";
  }

  // Members are destroyed in reverse order, so being first keeps the broker alive until the
  // watcher has been killed.
  TestBroker broker;
  fs::path folder;
  std::unique_ptr<Program> watcher;
  int port = 0;
  int class_runs = 0;
};

TEST_F(ClassWithBroker, EachStationsFileAndTheZipHoldWhatTheStationWrote) {
  start_class();
  const std::vector<std::pair<std::string, std::string>> stations{
      {"bench-01", "csv"}, {"bench-02", "tsv"}, {"bench-03", "csv-semicolon"}};
  std::vector<std::unique_ptr<Program>> running;
  // The three stations run side by side, so their rows reach the class mixed and must still end up
  // in the right files.
  for (const auto& [name, format] : stations) running.push_back(station(name, 60, 10, format));
  for (auto& program : running) {
    ASSERT_TRUE(program->wait_for(30s));
    EXPECT_EQ(program->wait(), 0) << program->output();
  }
  for (const auto& [name, format] : stations) {
    // A station may exit before the class has handled its last message, so the state is polled
    // rather than read once.
    ASSERT_TRUE(eventually([&] { return station_info(name).value("state", "") == "finished"; })) << name;
    const json info = station_info(name);
    EXPECT_EQ(info["kept"], 60);
    EXPECT_EQ(info["missing"], 0);
    const std::string file = info["file"];
    // The file name comes from the page; for bench-02 it is bench-02.tsv, compared with the
    // station's own-bench-02.tsv.
    EXPECT_EQ(download("/files/" + file), read_file(folder / ("own-" + file))) << file;
  }

  const fs::path zip = folder / "class.zip";
  // The stream is a temporary and is closed here, so unzip finds the complete archive.
  std::ofstream(zip, std::ios::binary) << download("/class.zip");
  const fs::path unpacked = folder / "unpacked";
  ASSERT_EQ(std::system(("unzip -q -d '" + unpacked.string() + "' '" + zip.string() + "'").c_str()), 0);
  for (const auto& [name, format] : stations) {
    const std::string file = name + (format == "tsv" ? ".tsv" : ".csv");
    EXPECT_EQ(read_file(unpacked / file), read_file(folder / ("own-" + file))) << file;
  }
}

TEST_F(ClassWithBroker, RealStationsOrphyRecordPublishRebuildByteForByte) {
  start_class();
  // Two benches: orphy-box and `orphy record --publish`, as a station runs it.
  const std::vector<std::pair<std::string, std::string>> benches{{"bench-a", "csv"}, {"bench-b", "tsv"}};
  // The boxes are declared before the recordings, so on an early return the recordings are killed
  // first and no recording loses its port. A RunningBox cannot be copied, hence the pointers.
  std::vector<std::unique_ptr<orphy::box_tests::RunningBox>> boxes;
  std::vector<std::unique_ptr<Program>> recordings;
  for (const auto& [name, format] : benches) {
    boxes.push_back(std::make_unique<orphy::box_tests::RunningBox>(std::vector<std::string>{"--analog", "0=128"}));
    ASSERT_TRUE(boxes.back()->ready()) << boxes.back()->why_not_ready();
    const std::string file = (folder / ("own-" + name + (format == "tsv" ? ".tsv" : ".csv"))).string();
    // 16 samples every 0.5 s take about 8 s, well within the 60 s allowed below.
    recordings.push_back(std::make_unique<Program>(
        "orphy",
        std::vector<std::string>{"record", "--port", boxes.back()->link(), "--channels", "A0,B2", "--every", "0.5",
                                 "--samples", "16", "--format", format, "-o", file, "--publish", broker.url("lab"),
                                 "--station", name},
        folder / ("record-" + name + ".log")));
  }
  for (auto& recording : recordings) {
    ASSERT_TRUE(recording->wait_for(60s));
    EXPECT_EQ(recording->wait(), 0) << recording->output();
  }
  for (const auto& [name, format] : benches) {
    ASSERT_TRUE(eventually([&] { return station_info(name).value("state", "") == "finished"; }))
        << station_info(name).dump();
    const json info = station_info(name);
    const std::string file = info["file"];
    // The number of rows is taken from this file: its newlines less one for the header, so 17
    // newlines stand for 16 rows.
    const std::string own = read_file(folder / ("own-" + file));
    // Every row of the station's file (a loaded machine may skip a tick of the 16).
    EXPECT_EQ(info["kept"].get<long>(), std::count(own.begin(), own.end(), '\n') - 1) << own;
    EXPECT_EQ(info["missing"], 0);
    EXPECT_EQ(download("/files/" + file), own) << file;
  }
}

TEST_F(ClassWithBroker, BrokerAwayTenSecondsLosesNoRowAndShowsNoDuplicate) {
  // This restarts the broker, so it comes before the class connects.
  persist_like_debian();
  start_class();
  // A real station: orphy-box and `orphy record --publish`, 24 s of A0.
  orphy::box_tests::RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const fs::path own = folder / "own-bench-07.csv";
  Program bench("orphy",
                {"record", "--port", box.link(), "--channels", "A0", "--every", "0.3", "--samples", "80", "-o",
                 own.string(), "--publish", broker.url("lab"), "--station", "bench-07"},
                folder / "record-bench-07.log");
  // Ten rows at 0.3 s are about 3 s of the 24 s, so the 10 s outage falls in the middle, and rows
  // are sampled before, during and after it.
  ASSERT_TRUE(eventually([&] { return station_info("bench-07").value("kept", 0) >= 10; }));
  broker.stop();
  std::this_thread::sleep_for(10s);
  ASSERT_TRUE(broker.start()) << broker.log();
  ASSERT_TRUE(bench.wait_for(60s));
  EXPECT_EQ(bench.wait(), 0) << bench.output();
  // Both conditions are needed: the state alone could hide a lost row, and the count alone does
  // not show that the end of the recording arrived.
  ASSERT_TRUE(eventually([&] {
    const json info = station_info("bench-07");
    return info.value("kept", 0) == 80 && info.value("state", "") == "finished";
  }, 30s)) << missing_rows("bench-07") << bench.output() << broker.log();
  EXPECT_EQ(station_info("bench-07")["missing"], 0);
  // In order and once each: the station's own bytes.
  EXPECT_EQ(download("/files/bench-07.csv"), read_file(own));
}

TEST_F(ClassWithBroker, RowsSentWhileClassWasAwayArriveWhenItReturns) {
  // The client id is given so that the second run can use the same one; the broker finds the held
  // session by it.
  start_class("teacher-pc");
  auto bench = station("bench-09", 200, 50);  // 10 s
  // The first run must have some rows before it stops, so that the two runs each hold a part.
  ASSERT_TRUE(eventually([&] { return station_info("bench-09").value("kept", 0) >= 30; }));
  // SIGTERM rather than SIGKILL, because the count of kept rows is printed on leaving and is
  // needed below.
  EXPECT_EQ(watcher->stop(SIGTERM), 0);
  // What the first run had taken when it ended, as it says on leaving.
  std::smatch said;
  const std::string first_run = watcher->output();
  ASSERT_TRUE(std::regex_search(first_run, said, std::regex(R"((\d+) rows kept)"))) << first_run;
  const int kept_by_first_run = std::stoi(said[1]);
  // The station sends a row about every 50 ms, so some 40 rows fall into this gap with nobody
  // subscribed.
  std::this_thread::sleep_for(2s);
  start_class("teacher-pc");
  ASSERT_TRUE(bench->wait_for(30s));
  ASSERT_TRUE(eventually([&] { return station_info("bench-09").value("state", "") == "finished"; }));
  // The second run holds every row after those of the first, to the end:
  // the rows sent while it was away came from its session at the broker.
  const json info = station_info("bench-09");
  // If the first run kept 45 rows, the second must hold 155 and report 45 missing; it starts
  // without the rows of the first.
  EXPECT_EQ(info["kept"].get<int>(), 200 - kept_by_first_run);
  EXPECT_EQ(info["missing"].get<int>(), kept_by_first_run);
  const std::string own = read_file(folder / "own-bench-09.csv");
  const std::string rebuilt = download("/files/bench-09.csv");
  ASSERT_GT(rebuilt.size(), 0u);
  // The rebuilt file has its own header, which is cut off so that only rows are compared with the
  // end of the station's file. If there is no newline at all, npos + 1 wraps to 0 and the whole
  // text is compared.
  EXPECT_TRUE(own.ends_with(rebuilt.substr(rebuilt.find('\n') + 1))) << "the rebuilt rows are not the station's last rows";
}

TEST_F(ClassWithBroker, AKilledStationShowsOfflineAndBadMessagesChangeNothing) {
  start_class();
  // With 0 rows the station does not stop after a count; it goes on sending until the test kills
  // it.
  auto bench = station("bench-11", 0, 50);
  ASSERT_TRUE(eventually([&] { return station_info("bench-11").value("kept", 0) >= 5; }));
  // Outside input that is not a station's message: refused, nothing shown.
  const std::string port_text = std::to_string(broker.port());
  // The four messages are text that is not JSON, a row message with the session "zz", a topic with
  // ".." in the station's place, and a meta message that holds nothing but its schema.
  for (const std::string& args : {std::string("-t lab/bench-11/rows -m 'not json'"),
                                  std::string("-t lab/bench-11/rows -m '{\"session\":\"zz\",\"row\":1}'"),
                                  std::string("-t 'lab/../rows' -m '{}'"),
                                  std::string("-t lab/bench-11/meta -m '{\"schema\":\"orphy-station/1\"}'")}) {
    // With -q 1 the publisher waits for the broker's acknowledgement, so 0 means that the message
    // was delivered to the broker; the refusal has to come from the class.
    ASSERT_EQ(std::system(("mosquitto_pub -p " + port_text + " -q 1 " + args).c_str()), 0) << args;
  }
  // SIGKILL leaves the station no chance to announce its own end, so offline must show without its
  // help.
  bench->stop(SIGKILL);
  ASSERT_TRUE(eventually([&] { return station_info("bench-11").value("state", "") == "offline"; }, 30s))
      << station_info("bench-11").dump();
  // Still one station: the odd topic and the bad messages have not added another.
  EXPECT_EQ(update()["stations"].size(), 1u);
  EXPECT_EQ(station_info("bench-11")["missing"], 0);
  EXPECT_NE(watcher->output().find("refused"), std::string::npos) << watcher->output();
  EXPECT_EQ(watcher->stop(SIGTERM), 0) << watcher->output();
}

TEST_F(ClassWithBroker, APasswordOnTheCommandLineOrAFoulAddressIsRefused) {
  // The cases are a password inside the address, a wildcard in the topic prefix, a scheme other
  // than mqtt, and a password given as an option.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"class", "--broker", "mqtt://user:pw@127.0.0.1/lab"},
           std::vector<std::string>{"class", "--broker", "mqtt://127.0.0.1/lab/#"},
           std::vector<std::string>{"class", "--broker", "http://127.0.0.1/lab"},
           std::vector<std::string>{"class", "--broker", broker.url("lab"), "--broker-password", "x"},
       }) {
    Program refused("orphy", args, folder / "refused.log");
    ASSERT_TRUE(refused.wait_for(10s));
    // Exit code 2 tells a refusal of the arguments from a crash, which would give a negative
    // number. args[2] is the broker address of the case.
    EXPECT_EQ(refused.wait(), 2) << args[2] << ": " << refused.output();
  }
}

}  // namespace

namespace {

// mqtts with the broker's certificate checked and a password from a file.
class ClassWithTlsBroker : public ::testing::Test {
protected:
  TestBroker broker{orphy::mqtt_tests::BrokerKind::tls};
};

// Runs `orphy class` three times against one TLS broker. Each failing case changes just one thing
// from the good one, the CA or the password, so the outcome can be put down to it.
TEST_F(ClassWithTlsBroker, ConnectsOnlyWithTheRightCaAndPassword) {
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  const fs::path folder = broker.folder();
  const fs::path right = folder / "right-password";
  const fs::path wrong = folder / "wrong-password";
  // The password file ends in a newline and the first case must still connect, so the newline may
  // not count as part of the password.
  std::ofstream(right) << TestBroker::password << "\n";
  std::ofstream(wrong) << "not-the-password\n";
  // A certificate that is not accepted ends the program with an error, while a refused password
  // leaves it running and retrying; the two need different checks.
  enum class Outcome { connects, refused_at_start, keeps_trying };
  struct Case {
    const char* what;
    std::string ca;
    fs::path password;
    Outcome outcome;
  };
  const Case cases[] = {
      {"the broker's CA and its password", broker.ca_file(), right, Outcome::connects},
      {"a CA that did not sign the broker", broker.other_ca_file(), right, Outcome::refused_at_start},
      {"a wrong password", broker.ca_file(), wrong, Outcome::keeps_trying},
  };
  int run = 0;
  for (const Case& c : cases) {
    Program watcher("orphy",
                    {"class", "--broker", broker.url("lab"), "--broker-ca", c.ca, "--broker-user", TestBroker::user,
                     "--broker-password-file", c.password.string()},
                    folder / ("class-" + std::to_string(++run) + ".log"));
    // This case is over before any page is looked for, as the program is expected to have ended.
    if (c.outcome == Outcome::refused_at_start) {
      ASSERT_TRUE(watcher.wait_for(10s)) << c.what << watcher.output();
      EXPECT_EQ(watcher.wait(), 2) << c.what;
      EXPECT_NE(watcher.output().find("certificate was not accepted"), std::string::npos) << watcher.output();
      continue;
    }
    int port = 0;
    ASSERT_TRUE(eventually([&] {
      std::smatch match;
      const std::string text = watcher.output();
      static const std::regex address(R"(class: http://127\.0\.0\.1:(\d+)/)");
      if (!std::regex_search(text, match, address)) return false;
      port = std::stoi(match[1]);
      return true;
    }, 10s)) << watcher.output();
    // Asks afresh on every call and gives an empty object when there is no answer, so the checks
    // below can poll it.
    auto link = [&] {
      httplib::Client client("127.0.0.1", port);
      const auto reply = client.Get("/update");
      return reply && reply->status == 200 ? json::parse(reply->body) : json::object();
    };
    if (c.outcome == Outcome::connects) {
      EXPECT_TRUE(eventually([&] { return link().value("connected", false); }, 10s)) << c.what << "\n" << watcher.output();
    } else {
      // Refused by the broker: the page says so and the watcher goes on trying.
      EXPECT_TRUE(eventually([&] { return !link().value("problem", std::string()).empty(); }, 10s)) << c.what;
      // The default is true, so an answer without the field, or no answer at all, fails the check
      // instead of passing it.
      EXPECT_FALSE(link().value("connected", true)) << c.what;
    }
    // A clean stop must give 0 even for the watcher that never got connected.
    EXPECT_EQ(watcher.stop(SIGTERM), 0) << c.what << "\n" << watcher.output();
  }
}

}  // namespace
