/*
 * Builds the table that drives the writing, reading and checking of a run's row: an entry for each
 * column, holding plain function pointers made at compile time from a member of the record and a
 * format. A value goes out through writeMember and an append overload, and comes back through
 * readMember and a parse overload; the member's type picks the overload, and the format refines it
 * for doubles. The possible checks look at the whole record, so the cells they depend on must have
 * been read before they are called. The order of the entries is the order of the columns.
 */
#include "scan/run_columns.h"

#include <charconv>
#include <cmath>

#include "io/value_lists.h"
#include "model/run_settings.h"
#include "model/state_measures.h"
#include "scan/scan_run.h"
#include "scan/tables.h"

namespace {

// How a column writes its value: a whole number, a value of the point that
// must read back exactly, a measure to 6 significant digits (one that may be
// infinite), a flag, a name.
enum class Format { whole, exact, measure, unbounded, flag, name };

// The overloads share one signature so that writeMember can call append for a member of whatever
// type; whole numbers, flags and names come out the same whatever the format, which is why it has
// no name here.
void append(std::string& out, std::int64_t value, Format) { out += std::to_string(value); }
void append(std::string& out, int value, Format) { out += std::to_string(value); }
void append(std::string& out, bool value, Format) { out += value ? '1' : '0'; }
void append(std::string& out, const std::string& value, Format) { out += value; }
// Some step counts are held as doubles: with the whole format the cast drops the decimals that
// std::to_string would add, so 1200.0 is written as 1200. The measure and unbounded formats are
// written alike and differ only when read back.
void append(std::string& out, double value, Format format) {
  if (format == Format::whole) {
    out += std::to_string(static_cast<std::int64_t>(value));
  } else if (format == Format::exact) {
    out += shortestDecimal(value);
  } else {
    out += measure(value);
  }
}
// Empty where a run has no value: no sample, a censored time, no window.
template <typename T>
void append(std::string& out, const std::optional<T>& value, Format format) {
  // An empty optional adds nothing at all, so the cell stays empty, and the parse overload for
  // optionals turns it back into no value.
  if (value) append(out, *value, format);
}

// The whole cell has to be used up: 12 is read, while 12x, a leading space, an empty cell or a
// number too large for the type gives false.
template <typename T>
bool parse(std::string_view text, T& value, Format) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}
// std::from_chars accepts inf and nan as numbers, so the value is checked as well: infinity passes
// only in the unbounded format, and nan in none. A fraction such as 12.5 passes even in a whole
// column held as a double, which is why the checks of tau_jam and tau_free compare with
// std::floor.
bool parse(std::string_view text, double& value, Format format) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  const bool number = format == Format::unbounded ? !std::isnan(value) : std::isfinite(value);
  return result.ec == std::errc() && result.ptr == end && number;
}
// The value is set before the text is judged, so a bad cell such as yes leaves false behind and
// the return value has to be looked at.
bool parse(std::string_view text, bool& value, Format) {
  value = text == "1";
  return text == "0" || text == "1";
}
// Any text is read, even an empty one; whether it names a known choice is left to the column's
// possible check.
bool parse(std::string_view text, std::string& value, Format) {
  value = text;
  return true;
}
// The reset comes first so that a record used for several rows keeps nothing of the row before.
// The text is parsed into a separate value, so a cell that fails leaves the optional empty.
template <typename T>
bool parse(std::string_view text, std::optional<T>& value, Format format) {
  value.reset();
  if (text.empty()) return true;
  T known{};
  if (!parse(text, known, format)) return false;
  value = known;
  return true;
}

// The member and format are template arguments, so each pair gives an ordinary function without
// state, whose address fits the write pointer of RunColumn.
template <auto member, Format format>
void writeMember(const RunRecord& record, std::string& out) {
  append(out, record.*member, format);
}

// The counterpart of writeMember: it must be given the same member and format, or a written row
// would not read back.
template <auto member, Format format>
bool readMember(std::string_view text, RunRecord& record) {
  return parse(text, record.*member, format);
}

// Two distinct types for what are plain flags in RunColumn: the entries below read as words, and
// exchanging the two arguments does not compile.
enum Role : bool { measured = false, key = true };
enum Presence : bool { optional = false, required = true };

// Names the member and format once for both directions, so a column cannot be written from one
// member and read into another. The lambdas passed as possible must capture nothing, as only then
// do they convert to a function pointer.
template <auto member, Format format>
RunColumn column(const char* name, Role role, Presence presence, bool (*possible)(const RunRecord&),
                 const char* range) {
  return {name,
          role == key,
          presence == required,
          &writeMember<member, format>,
          &readMember<member, format>,
          possible,
          range};
}

// Both ends are included, and a nan is within no range, since its comparisons are false.
bool within(double value, double low, double high) { return value >= low && value <= high; }
// Counts are compared as integers, because a double cannot hold each whole number above 2^53.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}
// Widened before the product: 70000 x 70000 is 4.9e9, more than a 32-bit int holds.
std::int64_t sitesOf(const RunRecord& record) { return std::int64_t{record.rows} * record.cols; }
bool anyValue(const RunRecord&) { return true; }
// A missing value is possible by itself; only a known one has to lie in the range.
template <typename T>
bool unknownOr(const std::optional<T>& value, double low, double high) {
  return !value || within(static_cast<double>(*value), low, high);
}

// A measure written to 6 significant digits may round past its bound by
// half a unit of the last digit.
bool withinRounded(double value, double bound) { return std::abs(value) <= bound * (1 + 5e-6); }
// A net current counts each particle's hop at most once a step.
bool aCurrent(const RunRecord& r, double value) {
  // With 1234567 particles all hopping one way, six digits give 1234570, which is 3 above the
  // bound; the slack of 1234567 * 5e-6, about 6.2, lets it through.
  return withinRounded(value, static_cast<double>(r.particles()));
}
// The mobility's velocity over that of a random state of the run's
// particles: at most 1 over that velocity (which is never 0 where the
// mobility has a value).
bool aMobility(const RunRecord& r) {
  if (!r.mobility) return true;
  // The density is the one the run really has, from its own A and B, not the nominal density of
  // its point.
  const double random = randomStateVelocity(static_cast<double>(r.particles()) / r.sites(), r.bias);
  // The test for 0 comes first and guards the division. The sign of the velocity does not matter:
  // at -0.25 the mobility may reach 4 in size.
  return random != 0 && withinRounded(*r.mobility, 1 / std::abs(random));
}

constexpr const char* share = "within [0, 1]";
constexpr const char* aNetCurrent = "a net current within the particles, from -(A + B) to A + B";
constexpr const char* aCount = "a count within the torus, from 0 to rows x cols";

// Entries may refer to other cells of the row: B is limited by what A leaves free, so A = 500 on
// 900 sites allows B up to 400, and measure has to be exactly steps - warmup. A new column needs
// its member in RunRecord, and should be optional if older tables are still to be read.
std::vector<RunColumn> columns() {
  using R = RunRecord;
  using F = Format;
  return {
      column<&R::second, F::whole>("second", key, required, anyValue, ""),
      column<&R::density, F::exact>(
          "density", key, required, [](const R& r) { return within(r.density, 0, 1); }, share),
      column<&R::bias, F::exact>(
          "bias", key, required, [](const R& r) { return within(r.bias, 0, 1); }, share),
      column<&R::rows, F::whole>(
          "rows", key, required, [](const R& r) { return r.rows >= 1; }, "a whole number from 1"),
      column<&R::cols, F::whole>(
          "cols", key, required, [](const R& r) { return r.cols >= 1; }, "a whole number from 1"),
      column<&R::steps, F::whole>(
          "steps", key, required, [](const R& r) { return r.steps >= 1; }, "a whole number from 1"),
      column<&R::a, F::whole>(
          "A", measured, required,
          [](const R& r) { return within(r.a, std::int64_t{0}, sitesOf(r)); }, aCount),
      column<&R::b, F::whole>(
          "B", measured, required,
          [](const R& r) { return within(r.b, std::int64_t{0}, sitesOf(r) - r.a); },
          "a count within the torus with A, from 0 to rows x cols - A"),
      column<&R::currentFirst, F::whole>(
          "current_first", measured, optional,
          [](const R& r) { return aCurrent(r, static_cast<double>(r.currentFirst)); }, aNetCurrent),
      column<&R::currentLate, F::measure>(
          "current_late", measured, required, [](const R& r) { return aCurrent(r, r.currentLate); },
          aNetCurrent),
      column<&R::velocity, F::measure>(
          "velocity", measured, required, [](const R& r) { return withinRounded(r.velocity, 1); },
          "a velocity within [-1, 1], hops per particle and step"),
      column<&R::currentPerSite, F::measure>(
          "current_per_site", measured, optional,
          [](const R& r) { return aCurrent(r, r.currentPerSite * r.sites()); },
          "a net current per site within the particles, from -(A + B) to A + B over rows x cols"),
      column<&R::densityActual, F::measure>(
          "density_actual", measured, optional,
          [](const R& r) { return within(r.densityActual, 0, 1); }, share),
      column<&R::warmup, F::whole>(
          "warmup", key, optional,
          [](const R& r) { return within(r.warmup, std::int64_t{0}, r.steps - 1); },
          "a whole number from 0 to steps - 1"),
      column<&R::measure, F::whole>(
          "measure", key, optional, [](const R& r) { return r.warmup + r.measure == r.steps; },
          "steps - warmup"),
      column<&R::stationary, F::flag>("stationary", measured, optional, anyValue, ""),
      column<&R::driftZ, F::unbounded>(
          "drift_z", measured, optional,
          // The flag says |drift_z| < 3; at 3 itself the 6 digits leave it open.
          [](const R& r) {
            // Both empty is possible, one without the other is not.
            if (!r.driftZ || !r.stationary) return !r.driftZ && !r.stationary;
            // A drift of 2.9999996 is written as 3 beside a flag of 1, so exactly 3 goes with
            // either flag. An infinite drift is accepted beside a flag of 0.
            const double z = std::abs(*r.driftZ);
            return *r.stationary ? z <= 3 : z >= 3;
          },
          "beside its stationary flag (|drift_z| < 3, both or neither empty)"),
      column<&R::phiMax, F::measure>(
          "phi_max", measured, optional, [](const R& r) { return unknownOr(r.phiMax, 0, 1); },
          share),
      column<&R::phi2, F::measure>(
          "phi2", measured, optional, [](const R& r) { return unknownOr(r.phi2, 0, 1); }, share),
      column<&R::phi4, F::measure>(
          "phi4", measured, optional, [](const R& r) { return unknownOr(r.phi4, 0, 1); }, share),
      column<&R::chargeMax, F::measure>(
          "charge_max", measured, optional, [](const R& r) { return unknownOr(r.chargeMax, 0, 1); },
          share),
      column<&R::clusters, F::measure>(
          "clusters", measured, optional,
          [](const R& r) { return unknownOr(r.clusters, 0, r.sites()); }, aCount),
      column<&R::largestCluster, F::measure>(
          "largest_cluster", measured, optional,
          [](const R& r) { return unknownOr(r.largestCluster, 0, 1); }, share),
      column<&R::tauJam, F::whole>(
          "tau_jam", measured, optional,
          [](const R& r) {
            // The range alone would let 12.5 through, as the member is a double; the comparison
            // with its floor keeps whole steps only.
            return unknownOr(r.tauJam, 1, static_cast<double>(r.steps)) &&
                   (!r.tauJam || *r.tauJam == std::floor(*r.tauJam));
          },
          "a step from 1 to steps"),
      column<&R::switches, F::whole>(
          "switches", measured, optional,
          [](const R& r) { return within(r.switches, std::int64_t{0}, r.steps); },
          "a count from 0 to steps"),
      column<&R::jammedShare, F::measure>(
          "jammed_share", measured, optional,
          [](const R& r) { return unknownOr(r.jammedShare, 0, 1); }, share),
      column<&R::jammed, F::flag>("jammed", measured, optional, anyValue, ""),
      column<&R::mobility, F::measure>(
          "mobility", measured, optional, aMobility,
          "a mobility a run has: at most 1 over the velocity of a random state of its particles"),
      column<&R::blocked, F::measure>(
          "blocked", measured, required, [](const R& r) { return within(r.blocked, 0, 1); }, share),
      column<&R::drawsWrapped, F::flag>("draws_wrapped", measured, optional, anyValue, ""),
      column<&R::fill, F::name>(
          "fill", key, optional, [](const R& r) { return fillNamed(r.fill).has_value(); },
          "one of bernoulli, canonical"),
      column<&R::start, F::name>(
          "start", key, optional, [](const R& r) { return startNamed(r.start).has_value(); },
          "one of random, jam, ring, nucleus:SIZE"),
      column<&R::generator, F::name>(
          "generator", key, optional,
          [](const R& r) { return generatorNamed(r.generator).has_value(); },
          "one of lcg, counter"),
      column<&R::ramp, F::name>(
          "ramp", key, optional, [](const R& r) { return rampNamed(r.ramp).has_value(); },
          "one of none, up, down"),
      column<&R::tauFree, F::whole>(
          "tau_free", measured, optional,
          [](const R& r) {
            // Besides being a whole step in range, a known tau_free needs a known tau_jam strictly
            // before it: after tau_jam = 40, a tau_free of 40 is refused and 41 accepted.
            return unknownOr(r.tauFree, 1, static_cast<double>(r.steps)) &&
                   (!r.tauFree || *r.tauFree == std::floor(*r.tauFree)) &&
                   (!r.tauFree || (r.tauJam && *r.tauFree > *r.tauJam));
          },
          "a step after tau_jam, up to steps"),
  };
}

}  // namespace

const std::vector<RunColumn>& runColumns() {
  // Built on the first call and kept until the program ends, so references to it stay valid; the
  // language makes this first construction happen once even when several threads call together.
  static const std::vector<RunColumn> table = columns();
  return table;
}
