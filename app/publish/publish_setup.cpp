/*
 * Turns the publishing options into a checked plan, and the plan into a sink on the recording
 * request. Checks run in a fixed order and the first failure ends them with one message, so a bad
 * address, unreadable file or misplaced password is found before recording starts. The network is
 * not touched here; the broker is first contacted once the sink begins.
 */
#include "app/publish/publish_setup.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/box_access.h"
#include "app/duration_text.h"
#include "app/exit_codes.h"

namespace orphy::app::publish {
namespace {

constexpr std::size_t default_queue_rows = 100000;

bool read_whole(const std::string& path, std::string& text, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), {});
  if (file.bad()) {
    error = "cannot be read";
    return false;
  }
  return true;
}

std::string host_name() {
  // One byte is held back and the buffer starts zeroed, so a name cut to fit still ends in a null
  // byte.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// A test's way to reach the bound quickly (ORPHY_PUBLISH_QUEUE_ROWS); not
// for users, so not in --help.
std::size_t queue_rows() {
  const char* text = std::getenv("ORPHY_PUBLISH_QUEUE_ROWS");
  if (!text || !*text) return default_queue_rows;
  std::size_t rows = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), rows);
  // The whole text must be a positive number that fits: 500 is taken, while 500x, 0, -1 and an
  // overflowing value fall back to the default.
  return error == std::errc{} && *end == '\0' && rows > 0 ? rows : default_queue_rows;
}

}  // namespace

std::optional<PublishPlan> plan_publishing(const PublishOptions& options, orphy_file_format format, std::string& error) {
  PublishPlan plan;
  plan.format = format;
  plan.queue_rows = queue_rows();
  const ParsedBroker parsed = parse_broker_url(options.url);
  if (!parsed.address) {
    error = parsed.error;
    return std::nullopt;
  }
  PublisherSettings& settings = plan.settings;
  settings.address = *parsed.address;

  // The host name is only a fallback and must pass the same check, since the station name becomes
  // part of the topics.
  settings.station = options.station.empty() ? host_name() : options.station;
  if (!valid_station_name(settings.station)) {
    error = options.station.empty()
                ? "this machine's host name '" + settings.station + "' cannot name a station; give --station NAME"
                : "--station: letters, digits, '-', '_' and '.' only (at most 64), not '" + options.station + "'";
    return std::nullopt;
  }

  if (!options.ca_file.empty()) {
    if (!settings.address.tls) {
      error = "--publish-ca is for mqtts:// addresses";
      return std::nullopt;
    }
    std::string text;
    std::string why;
    if (!read_whole(options.ca_file, text, why)) {
      error = "--publish-ca: cannot read " + options.ca_file + ": " + why;
      return std::nullopt;
    }
    // Looks for the PEM marker only and does not parse the certificate. The path is kept, not the
    // text, so the file must still be there when the client opens.
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      error = "--publish-ca: " + options.ca_file + " holds no certificate (PEM)";
      return std::nullopt;
    }
    settings.ca_file = options.ca_file;
  }

  settings.user = options.user;
  std::string password;
  bool have_password = false;
  if (!options.password_file.empty()) {
    std::string why;
    if (!read_whole(options.password_file, password, why)) {
      error = "--publish-password-file: cannot read " + options.password_file + ": " + why;
      return std::nullopt;
    }
    // One line; its line end is not part of it.
    const std::size_t end = password.find_first_of("\r\n");
    // Cuts at the first CR or LF, so "abc\r\nnote" gives "abc", and a file that starts with a line
    // break counts as empty.
    if (end != std::string::npos) password.resize(end);
    if (password.empty()) {
      error = "--publish-password-file: " + options.password_file + " holds no password on its first line";
      return std::nullopt;
    }
    have_password = true;
  } else if (const char* from_environment = std::getenv("ORPHY_PUBLISH_PASSWORD");
             from_environment && *from_environment && !options.user.empty()) {
    // Used only when no password file is given. Without a user the variable is ignored, whereas a
    // password file without a user is an error below.
    password = from_environment;
    have_password = true;
  }
  if (have_password && options.user.empty()) {
    error = "a password needs --publish-user";
    return std::nullopt;
  }
  // Checked after both sources are read, so a password from the environment is held to the same
  // rule as one from a file.
  if (have_password && !settings.address.tls) {
    error = "a password goes only over mqtts://, never in the clear";
    return std::nullopt;
  }
  settings.password = std::move(password);

  // With no option given, the plan keeps its default wait; 0 is accepted and means that the end
  // hardly waits at all.
  if (!options.wait.empty()) {
    const auto wait = parse_duration(options.wait);
    if (!wait || *wait < 0) {
      error = "--publish-wait wants a duration (0, 5s, 1m), not '" + options.wait + "'";
      return std::nullopt;
    }
    plan.wait_seconds = *wait;
  }
  return plan;
}

int add_publishing(RecordRequest& request, const PublishOptions& options) {
  std::string error;
  auto plan = plan_publishing(options, request.format, error);
  if (!plan) {
    say(error);
    return exit_usage;
  }
  // Reached only with a complete plan, so a usage error leaves the request's sinks as they were.
  request.extra_sinks.push_back(std::make_unique<PublishSink>(std::move(*plan), say));
  return exit_ok;
}

}  // namespace orphy::app::publish
