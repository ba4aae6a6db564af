/*
 * Turns a stage record into bytes and back, and checks a record read back against the run that
 * wants it. Writer and Reader share a few primitives, and encodedStage and decodedStage must go
 * through the fields in the same order, as nothing in the bytes names them. Decoding tests the
 * magic, the checksum and the format before it reads a field. A record that decodes is only well
 * formed: stageMismatch then decides whether it belongs to the caller's plan, point and share.
 */
#include "rare/stage_file.h"

#include <cstring>

#include "model/bit_planes.h"
#include "rare/size_index.h"

namespace {

constexpr char magic[8] = {'N', 'V', 'F', 'F', 'S', 'T', 'G', '\n'};
// A change to the order or width of the fields needs another number here, or decodedStage would
// misread the files written before it.
constexpr std::uint32_t formatVersion = 1;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    // Through unsigned char, so that a byte of 0x80 or more gives the same hash whether char is
    // signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

class Writer {
 public:
  void u64(std::uint64_t value) {
    for (unsigned k = 0; k < 8; ++k)
      bytes_.push_back(static_cast<char>((value >> (8 * k)) & 0xFFu));
  }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void real(double value) {
    // The bit pattern, not decimal digits: the exact comparisons of density and bias in
    // stageMismatch need the very value written.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    u64(bits);
  }
  void text(const std::string& value) {
    u64(value.size());
    bytes_ += value;
  }
  void raw(const char* data, std::size_t size) { bytes_.append(data, size); }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Reads from the front of a view it does not own, so the bytes must outlive it. A failed read
// leaves its value as it was and clears ok_ for good, so a caller may read many fields in a row
// and ask ok() once at the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool u64(std::uint64_t& value) {
    if (bytes_.size() - at_ < 8) return fail();
    value = 0;
    for (std::size_t k = 0; k < 8; ++k)
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + k])} << (8 * k);
    at_ += 8;
    return true;
  }
  template <class T>
  bool whole(T& value) {
    std::uint64_t bits = 0;
    if (!u64(bits)) return false;
    value = static_cast<T>(static_cast<std::int64_t>(bits));
    return true;
  }
  bool real(double& value) {
    std::uint64_t bits = 0;
    if (!u64(bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // A count of items of `size` bytes each that the bytes left can hold, and
  // so one that this platform's size_t holds: a larger one is damage, never
  // a count to wrap.
  bool count(std::size_t& value, std::size_t size) {
    std::uint64_t written = 0;
    // By division, as written * size could overflow: with 40 bytes left and items of 8, a count of
    // 5 passes and 6 fails.
    if (!u64(written) || written > (bytes_.size() - at_) / size) return fail();
    value = sizeIndex(written);
    return true;
  }
  bool text(std::string& value) {
    std::size_t size = 0;
    if (!count(size, 1)) return false;
    value.assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string encodedStage(const StageRecord& r) {
  Writer w;
  w.raw(magic, sizeof magic);
  w.u64(formatVersion);
  w.text(r.version);
  const RunSettings& s = r.point.settings;
  for (const std::int64_t value : {std::int64_t{s.rows}, std::int64_t{s.cols}}) w.i64(value);
  w.real(s.density);
  w.real(s.bias);
  w.i64(r.point.window.warmup);
  w.i64(r.point.window.measure);
  w.u64(r.plan.interfaces.size());
  for (const std::int64_t lambda : r.plan.interfaces) w.i64(lambda);
  for (const std::int64_t value :
       {r.plan.basin, r.plan.trials, std::int64_t{r.plan.every}, std::int64_t{r.plan.seed},
        std::int64_t{r.stage}, r.shard, r.shards, r.begin, r.end}) {
    w.i64(value);
  }
  w.i64(r.free.runs);
  w.i64(r.free.crossings);
  w.real(r.free.siteSteps);
  w.i64(r.free.jammedRuns);
  for (const std::int64_t value :
       {r.trials.trials, r.trials.successes, r.trials.unfinished, r.trials.steps}) {
    w.i64(value);
  }
  w.u64(r.kept.size());
  for (const KeptState& state : r.kept) {
    w.u64(state.ancestor);
    w.u64(state.planes.size());
    for (const std::uint64_t word : state.planes) w.u64(word);
  }
  // The hash is taken before u64 appends it, so it covers the bytes up to here and not itself.
  w.u64(fnv1a(w.bytes()));
  return std::move(w.bytes());
}

std::optional<StageRecord> decodedStage(std::string_view bytes, std::string& error) {
  // The 16 bytes after the magic are the format and the checksum: from 24 bytes on, the cuts below
  // stay in range.
  if (bytes.size() < sizeof magic + 16 || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
    error = "not a stage file of nelvar-scan --ffs";
    return std::nullopt;
  }
  Reader checksum(bytes.substr(bytes.size() - 8));
  std::uint64_t sum = 0;
  checksum.u64(sum);
  // Ahead of the format, so a flipped bit in the format number is told as damage and not as
  // another format.
  if (sum != fnv1a(bytes.substr(0, bytes.size() - 8))) {
    error = "damaged: its checksum does not match its bytes";
    return std::nullopt;
  }
  Reader in(bytes.substr(sizeof magic, bytes.size() - sizeof magic - 8));
  std::uint64_t format = 0;
  in.u64(format);
  if (format != formatVersion) {
    error = "written in stage format " + std::to_string(format) + ", this program reads " +
            std::to_string(formatVersion);
    return std::nullopt;
  }
  StageRecord r;
  RunSettings& s = r.point.settings;
  std::size_t interfaces = 0;
  in.text(r.version);
  in.whole(s.rows);
  in.whole(s.cols);
  in.real(s.density);
  in.real(s.bias);
  in.whole(r.point.window.warmup);
  in.whole(r.point.window.measure);
  in.count(interfaces, 8);
  r.plan.interfaces.resize(in.ok() ? interfaces : 0);
  for (std::int64_t& lambda : r.plan.interfaces) in.whole(lambda);
  in.whole(r.plan.basin);
  in.whole(r.plan.trials);
  in.whole(r.plan.every);
  in.whole(r.plan.seed);
  in.whole(r.stage);
  in.whole(r.shard);
  in.whole(r.shards);
  in.whole(r.begin);
  in.whole(r.end);
  in.whole(r.free.runs);
  in.whole(r.free.crossings);
  in.real(r.free.siteSteps);
  in.whole(r.free.jammedRuns);
  in.whole(r.trials.trials);
  in.whole(r.trials.successes);
  in.whole(r.trials.unfinished);
  in.whole(r.trials.steps);
  std::size_t states = 0;
  // A state takes at least 16 bytes, its ancestor and its word count, even with no words.
  in.count(states, 16);
  for (std::size_t k = 0; in.ok() && k < states; ++k) {
    KeptState state;
    std::size_t words = 0;
    in.u64(state.ancestor);
    in.count(words, 8);
    state.planes.resize(in.ok() ? words : 0);
    for (std::uint64_t& word : state.planes) in.u64(word);
    r.kept.push_back(std::move(state));
  }
  // The field reads above ignore their results and are judged here. Bytes left over are refused as
  // well as missing ones.
  if (!in.ok() || !in.atEnd()) {
    error = "damaged: its record does not fill the file";
    return std::nullopt;
  }
  // Neither is in the bytes: encodedStage leaves them out, so a decoded record has these two
  // whatever the one written held.
  s.fill = Fill::canonical;
  s.generator = Generator::counter;
  return r;
}

// Returns the first difference found, so a file of another version is named as that even when its
// plan differs too. The counts come last, once stage and share are known to agree.
std::string stageMismatch(const StageRecord& r, const std::string& version, const FfsPlan& plan,
                          const FfsPoint& point, int stage, std::int64_t shard,
                          std::int64_t shards) {
  const RunSettings& a = r.point.settings;
  const RunSettings& b = point.settings;
  if (r.version != version) return "written by version " + r.version + ", this is " + version;
  if (a.rows != b.rows || a.cols != b.cols || a.density != b.density || a.bias != b.bias ||
      r.point.window.warmup != point.window.warmup ||
      r.point.window.measure != point.window.measure) {
    return "of another point (torus, density, bias or window)";
  }
  if (r.plan.interfaces != plan.interfaces || r.plan.basin != plan.basin ||
      r.plan.trials != plan.trials || r.plan.every != plan.every || r.plan.seed != plan.seed) {
    return "of another plan (interfaces, basin, trials, every or first second)";
  }
  if (r.stage != stage || r.shard != shard || r.shards != shards) {
    return "of stage " + std::to_string(r.stage) + " share " + std::to_string(r.shard) + "/" +
           std::to_string(r.shards) + ", not stage " + std::to_string(stage) + " share " +
           std::to_string(shard) + "/" + std::to_string(shards);
  }
  // The checksum holds against damage; these against a file made by hand.
  const std::size_t words = PlaneShape::of(b.rows, b.cols).wordCount();
  for (const KeptState& state : r.kept) {
    if (state.planes.size() != words) return "damaged: a state is not of this torus";
  }
  // Stage 0 keeps one state per crossing, each its own ancestor: the
  // bootstrap indexes the crossings by the ancestors of every later stage.
  if (stage == 0) {
    // For three crossings the ancestors must be 0, 1, 2 in that order; a gap or a swap is refused.
    bool inOrder = r.free.crossings == static_cast<std::int64_t>(r.kept.size());
    for (std::size_t k = 0; inOrder && k < r.kept.size(); ++k) inOrder = r.kept[k].ancestor == k;
    if (!inOrder) return "damaged: its crossings do not fit its states";
  }
  const auto [begin, end] = shareOfTrials(plan.trials, shard, shards);
  // begin and end are worked out afresh from the plan, not taken from the file. Each success keeps
  // one state, hence the last test.
  if (stage > 0 && (r.begin != begin || r.end != end || r.trials.trials != end - begin ||
                    r.trials.successes != static_cast<std::int64_t>(r.kept.size()))) {
    return "damaged: its counts do not fit its share of the trials";
  }
  return {};
}

// Each share starts where the one before it ends, so together they cover the trials once: 10
// trials in 3 shares give [0, 3), [3, 6) and [6, 10). Shares count from 1, and shards must not be
// 0. The products are formed before the division, so trials * shards must fit in 64 bits.
std::pair<std::int64_t, std::int64_t> shareOfTrials(std::int64_t trials, std::int64_t shard,
                                                    std::int64_t shards) {
  return {trials * (shard - 1) / shards, trials * shard / shards};
}
