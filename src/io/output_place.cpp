/*
 * Follows an output name link by link to a descriptor, to something written in place or to a
 * regular file, and answers questions about names from that result. placeOf() does the walk and
 * hands the final entry to placeOfEntry(); the public functions below call it afresh, so an answer
 * holds for the file system as it was at that call. What goes wrong on the way comes back as text
 * in OutputPlace::error, with the other fields filled only as far as the walk got, so error is to
 * be looked at first.
 */
#include "io/output_place.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <system_error>

#include "io/input_file.h"

namespace fs = std::filesystem;

namespace {

// As the system's own limit on links followed in one name.
constexpr int symlinkHops = 40;

std::string reason(int errorNumber) { return std::generic_category().message(errorNumber); }

OutputPlace failed(OutputPlace place, const std::string& why) {
  place.error = why;
  return place;
}

// The place of `entry`, the final name in `directory`, once it is no link.
OutputPlace placeOfEntry(OutputPlace place, const fs::path& directory, const fs::path& leaf,
                         const fs::file_status& status) {
  place.path = (directory / leaf).string();
  place.name = leaf.string();
  place.exists = fs::exists(status);
  // A file still to be created has no identity of its own, so its directory's stands in and the
  // name tells it from its neighbours.
  const std::optional<native::FileIdentity> identity =
      native::identityOf(place.exists ? place.path : directory.string());
  if (!identity) return failed(place, reason(errno));
  place.identity = *identity;
  if (!place.exists) return place;
  place.permissions = status.permissions();
  // Kind is still `file` here, so only the error tells a directory from a writable target.
  if (identity->type == native::FileIdentity::Type::directory) return failed(place, reason(EISDIR));
  if (identity->type != native::FileIdentity::Type::regular)
    place.kind = OutputPlace::Kind::inPlace;
  return place;
}

}  // namespace

OutputPlace placeOf(const std::string& name) {
  OutputPlace place;
  if (name == "-") {
    place.kind = OutputPlace::Kind::descriptor;
    place.descriptor = native::standardOutput;
    return place;
  }
  // Settled by the name alone, without a look at the file system; the type set here is what keeps
  // devices from counting as the same output.
  if (native::namesDevice(name)) {
    place.kind = OutputPlace::Kind::inPlace;
    place.path = name;
    place.exists = true;
    place.identity.type = native::FileIdentity::Type::device;
    return place;
  }
  fs::path current = name;
  // Hop 0 looks at the name as given, so 40 links in a row are followed and a 41st ends in ELOOP.
  for (int hop = 0; hop <= symlinkHops; ++hop) {
    std::error_code error;
    const fs::path leaf = current.filename();
    // "out/" has an empty final name, and "." and ".." name directories: no file could be created
    // under any of them.
    if (leaf.empty() || leaf == "." || leaf == "..") {
      return failed(place, reason(fs::is_directory(current, error) ? EISDIR : ENOENT));
    }
    // A bare "run.svg" has no parent, and canonical() would fail on an empty path.
    const fs::path parent = current.has_parent_path() ? current.parent_path() : fs::path(".");
    const fs::path directory = fs::canonical(parent, error);
    if (error) return failed(place, error.message());
    // Asked before the entry is examined as a link: /dev/stdout is often one, and following it
    // would lose the descriptor. Being inside the loop, it also catches a link that leads to
    // /dev/stdout.
    const int descriptor = native::descriptorNamed(directory.string(), leaf.string());
    if (descriptor >= 0) {
      place.kind = OutputPlace::Kind::descriptor;
      place.descriptor = descriptor;
      return place;
    }
    const fs::file_status status = fs::symlink_status(directory / leaf, error);
    // The type is tested, not `error`, which may be set for a missing file too; a missing file is
    // a valid new output.
    if (status.type() == fs::file_type::none) return failed(place, error.message());
    if (!fs::is_symlink(status)) return placeOfEntry(place, directory, leaf, status);
    const fs::path target = fs::read_symlink(directory / leaf, error);
    if (error) return failed(place, error.message());
    // A relative target counts from the link's directory, not the working directory: /a/link to
    // ../b/x.svg goes on as /a/../b/x.svg.
    current = target.is_absolute() ? target : directory / target;
  }
  return failed(place, reason(ELOOP));
}

namespace {

// What an existing output is, a descriptor's file included.
std::optional<native::FileIdentity> existingIdentity(const OutputPlace& place) {
  // Asking for the file behind the descriptor lets "-" redirected into run.svg match the name
  // run.svg.
  if (place.kind == OutputPlace::Kind::descriptor) return native::identityOf(place.descriptor);
  if (place.exists) return place.identity;
  return std::nullopt;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) !=
        std::tolower(static_cast<unsigned char>(b[k])))
      return false;
  }
  return true;
}

bool sameName(const std::string& a, const std::string& b) {
  return native::namesIgnoreCase() ? equalIgnoringCase(a, b) : a == b;
}

}  // namespace

// Compares descriptor numbers first, then identities of what exists, then directory and name of
// what does not. A name that leads nowhere matches nothing, not even itself.
bool nameTheSameOutput(const std::string& a, const std::string& b) {
  const OutputPlace first = placeOf(a);
  const OutputPlace second = placeOf(b);
  if (!first.error.empty() || !second.error.empty()) return false;
  const bool bothDescriptors =
      first.kind == OutputPlace::Kind::descriptor && second.kind == OutputPlace::Kind::descriptor;
  // Comes before the device exception, so one descriptor given twice matches even when it is a
  // terminal.
  if (bothDescriptors && first.descriptor == second.descriptor) return true;
  const std::optional<native::FileIdentity> x = existingIdentity(first);
  const std::optional<native::FileIdentity> y = existingIdentity(second);
  if (x && y) return x->type != native::FileIdentity::Type::device && *x == *y;
  const bool bothNew = first.kind == OutputPlace::Kind::file && !first.exists &&
                       second.kind == OutputPlace::Kind::file && !second.exists;
  return bothNew && first.identity == second.identity && sameName(first.name, second.name);
}

namespace {

bool hasEnding(const std::string& name, const std::string& ending) {
  return name.size() >= ending.size() &&
         equalIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

// The first match wins, so a longer ending must precede one it contains: with ".gz" before
// ".svg.gz", "run.svg.gz" gives 0.
int endingOf(const std::string& name, const std::vector<std::string>& endings) {
  const std::string resolved = placeOf(name).path;
  for (std::size_t k = 0; k < endings.size(); ++k) {
    if (hasEnding(name, endings[k]) || hasEnding(resolved, endings[k])) return static_cast<int>(k);
  }
  return -1;
}

bool writesAFile(const std::string& name) {
  const OutputPlace place = placeOf(name);
  // A failed place can keep the default kind `file`, so the kind alone would accept a directory.
  return place.error.empty() && place.kind == OutputPlace::Kind::file;
}

std::string unknownEnding(const std::string& option, const std::string& name,
                          const std::vector<std::string>& endings) {
  std::string known;
  for (const std::string& ending : endings) known += (known.empty() ? "" : ", ") + ending;
  return option + " " + displayName(name) + ": unknown ending (known: " + known + ")";
}
