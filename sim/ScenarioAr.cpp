/*
 * Turns the AR lines of a script into checked commands and later carries them out against the
 * simulated device and the placement probe. ParseArCommand works on arguments alone and stores
 * numbers in the command's `number`, `seconds` and `values`. ExecuteArCommand reads those fields
 * back without checking their ranges or sizes again, so it must be given commands that parsed.
 * Waits advance the app through the context's frame callback, while expectations look once at the
 * present state. Failures in both stages come back as false with a text in `error`.
 */
#include "sim/ScenarioAr.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "sim/PlacementProbe.h"
#include "sim/WaitDeadline.h"
#include "sim/SimArDevice.h"

namespace tvar::sim {

namespace {

// Six significant digits, for messages only: 0.5 gives "0.5" and 1234567 gives "1.23457e+06". The
// longest %g result fits well within the buffer.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Leaves `out` untouched on failure, so a default stored there beforehand survives. Both bounds
// are inclusive.
bool Number(const ScenarioArg& a, double lo, double hi, const char* what, double& out,
            std::string& error) {
  double v = 0;
  const char* b = a.text.data();
  const char* e = b + a.text.size();
  // A quoted argument is text even when it holds digits, so it is given a parse error without
  // being read.
  auto [p, ec] = a.quoted ? std::from_chars_result{b, std::errc::invalid_argument}
                          : std::from_chars(b, e, v, std::chars_format::general);
  // The whole argument must be used up, which turns down "1.5m". from_chars also accepts "inf" and
  // "nan"; the finite test is what stops them, as NaN would pass both range comparisons below.
  if (ec != std::errc() || p != e || !std::isfinite(v)) {
    error = std::string(what) + ": \"" + std::string(a.text.substr(0, 40)) + "\" is not a number";
    return false;
  }
  if (v < lo || v > hi) {
    error = std::string(what) + ": " + Num(v) + " is outside " + Num(lo) + " to " + Num(hi);
    return false;
  }
  out = v;
  return true;
}

// The integer twin of Number. "2.0" and "1e3" fail here because reading stops at the first
// character that is not a digit.
bool Whole(const ScenarioArg& a, std::int64_t lo, std::int64_t hi, const char* what,
           std::int64_t& out, std::string& error) {
  std::int64_t v = 0;
  const char* b = a.text.data();
  const char* e = b + a.text.size();
  auto [p, ec] =
      a.quoted ? std::from_chars_result{b, std::errc::invalid_argument} : std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) {
    error =
        std::string(what) + ": \"" + std::string(a.text.substr(0, 40)) + "\" is not a whole number";
    return false;
  }
  if (v < lo || v > hi) {
    error = std::string(what) + ": " + std::to_string(v) + " is outside " + std::to_string(lo) +
            " to " + std::to_string(hi);
    return false;
  }
  out = v;
  return true;
}

// `N [timeout S]`
bool CountAndTimeout(std::span<const ScenarioArg> args, std::int64_t lo, std::int64_t hi,
                     const char* what, const char* usage, ScenarioCommand& c, std::string& error) {
  if (args.size() != 1 && args.size() != 3) {
    error = std::string("usage: ") + usage;
    return false;
  }
  if (!Whole(args[0], lo, hi, what, c.number, error)) return false;
  if (args.size() == 3) {
    if (args[1].quoted || args[1].text != "timeout") {
      error = std::string("usage: ") + usage;
      return false;
    }
    return Number(args[2], 0, kScenarioMaxSeconds, "timeout", c.seconds, error);
  }
  return true;
}

}  // namespace

// Three outcomes: nullopt when the name is not an AR command, so the caller can tell that from a
// malformed one; false with `error` set; true when `c` is complete. After false, `c` may be partly
// filled and must not be run.
std::optional<bool> ParseArCommand(std::string_view name, std::span<const ScenarioArg> args,
                                   double defaultTimeout, ScenarioCommand& c, std::string& error) {
  if (name == "camera") {
    c.op = ScenarioOp::Camera;
    // This check also bounds the loop below, which indexes the six fields by argument number.
    if (args.size() != 5 && args.size() != 6) {
      error = "usage: camera X Y Z YAW PITCH [ROLL] (metres, degrees)";
      return false;
    }
    struct Field {
      const char* what;
      double lo, hi;
    } fields[] = {{"X", -100, 100},   {"Y", -100, 100},   {"Z", -100, 100},
                  {"YAW", -360, 360}, {"PITCH", -90, 90}, {"ROLL", -180, 180}};
    // All six entries exist even without ROLL, which then stays 0; the Camera case reads the sixth
    // unconditionally.
    c.values.assign(6, 0.0);
    for (size_t i = 0; i < args.size(); ++i)
      if (!Number(args[i], fields[i].lo, fields[i].hi, fields[i].what, c.values[i], error))
        return false;
    return true;
  }
  if (name == "wait-planes") {
    c.op = ScenarioOp::WaitPlanes;
    c.seconds = defaultTimeout;
    return CountAndTimeout(args, 1, 1000, "planes", "wait-planes N [timeout SECONDS]", c, error);
  }
  if (name == "wait-state") {
    c.op = ScenarioOp::WaitState;
    c.seconds = defaultTimeout;
    return CountAndTimeout(args, 0, 1000, "state", "wait-state CODE [timeout SECONDS]", c, error);
  }
  if (name == "expect-state") {
    c.op = ScenarioOp::ExpectState;
    if (args.size() != 1) {
      error = "usage: expect-state CODE";
      return false;
    }
    return Whole(args[0], 0, 1000, "state", c.number, error);
  }
  if (name == "expect-placed") {
    c.op = ScenarioOp::ExpectPlaced;
    if (args.size() != 3) {
      error = "usage: expect-placed W H D (millimetres)";
      return false;
    }
    c.values.assign(3, 0.0);
    const char* what[] = {"W", "H", "D"};
    for (size_t i = 0; i < 3; ++i)
      if (!Number(args[i], 1, 20000, what[i], c.values[i], error)) return false;
    return true;
  }
  return std::nullopt;
}

namespace {

// Frames until `done` holds, within `seconds`; false with a time-out message from `state`.
bool WaitFor(const ScenarioArContext& ctx, double seconds, const std::function<bool()>& done,
             const std::function<std::string()>& state, std::string& error) {
  WaitDeadline deadline(ctx.time(), seconds);
  while (!done()) {
    // The deadline comes first so that no further frame runs once it has expired. A false from the
    // frame callback also ends the wait.
    if (deadline.Expired(ctx.time()) || !ctx.frame()) {
      error = ctx.overBudget && ctx.overBudget()
                  ? "the run is over its frame-time budget"
                  : "timed out after " + Num(seconds) + " s: " + state();
      return false;
    }
  }
  return true;
}

std::string StateText(const IPlacementProbe& probe) {
  std::optional<int> s = probe.State();
  return s ? "the placement state is " + std::to_string(*s) : "there is no placement engine";
}

// Checks size first, then contact with a plane of the kind the seat calls for. The caller must
// have made sure that both device and probe exist.
bool CheckPlaced(const ScenarioCommand& c, const ScenarioArContext& ctx, std::string& error) {
  std::optional<PlacedInstance> placed = ctx.probe->Placed();
  if (!placed) {
    error = "nothing is placed (" + StateText(*ctx.probe) + ")";
    return false;
  }
  // The extra thousandth of a millimetre absorbs float rounding, so a box of 601 mm still matches
  // an expected 600.
  constexpr double kToleranceMm = 1.0 + 1e-3;
  Vec3 mm = placed->boxSize * 1000.0f;
  double got[3] = {mm.x, mm.y, mm.z};
  const char* axis[3] = {"width", "height", "depth"};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(got[i] - c.values[size_t(i)]) > kToleranceMm) {
      // Sizes are rounded to a tenth for reading, but the comparison above used the unrounded
      // values.
      error = "the placed box is " + Num(std::round(got[0] * 10) / 10) + " x " +
              Num(std::round(got[1] * 10) / 10) + " x " + Num(std::round(got[2] * 10) / 10) +
              " mm: its " + axis[i] + " is not " + Num(c.values[size_t(i)]) + " mm";
      return false;
    }
  if (placed->seat == PlacementSeat::None) {
    error = "the placed instance is not seated on a plane";
    return false;
  }
  bool floor = placed->seat == PlacementSeat::Floor;
  Vec3 up = placed->rotation * Vec3::Up(), forward = placed->rotation * Vec3::Forward();
  // The middle of the face that should touch the plane. An upright box 0.9 m high centred at y
  // 0.45 has its bottom at y 0.
  Vec3 seatPoint = floor ? placed->boxCentre - up * (placed->boxSize.y / 2)
                         : placed->boxCentre - forward * (placed->boxSize.z / 2);
  PlaneAlignment want = floor ? PlaneAlignment::HorizontalUp : PlaneAlignment::Vertical;
  double best = std::numeric_limits<double>::infinity();
  for (const ARPlane& p : ctx.device->Planes())
    if (p.alignment == want) {
      // Signed distance along the plane's normal. The nearest plane wins by absolute value, and
      // the sign is kept for the message.
      double d = Vec3::Dot(seatPoint - p.pose.position, p.Normal());
      if (std::fabs(d) < std::fabs(best)) best = d;
    }
  const char* what = floor ? "the box bottom" : "the box back";
  const char* plane = floor ? "floor plane" : "wall plane";
  // Still infinite means that no tracked plane had the wanted alignment.
  if (!std::isfinite(best)) {
    error = std::string("no ") + plane + " is tracked to seat the instance on";
    return false;
  }
  if (std::fabs(best) * 1000 > kToleranceMm) {
    // Metres to tenths of a millimetre: a `best` of -0.0123 on a floor reads "12.3 mm below".
    error = std::string(what) + " is " + Num(std::round(std::fabs(best) * 10000) / 10) + " mm " +
            (best > 0 ? (floor ? "above" : "in front of") : (floor ? "below" : "behind")) +
            " the " + plane;
    return false;
  }
  return true;
}

}  // namespace

bool ExecuteArCommand(const ScenarioCommand& c, const ScenarioArContext& ctx, std::string& error) {
  bool needsDevice = c.op == ScenarioOp::Camera || c.op == ScenarioOp::WaitPlanes ||
                     c.op == ScenarioOp::ExpectPlaced;
  // These two checks let the cases below use the pointers directly; expect-placed needs both.
  if (needsDevice && !ctx.device) {
    error = "this app gives no simulated AR device";
    return false;
  }
  bool needsProbe = c.op == ScenarioOp::WaitState || c.op == ScenarioOp::ExpectState ||
                    c.op == ScenarioOp::ExpectPlaced;
  if (needsProbe && !ctx.probe) {
    error = "this app gives no placement engine to look at";
    return false;
  }
  switch (c.op) {
    case ScenarioOp::Camera:
      ctx.device->SetCamera({float(c.values[0]), float(c.values[1]), float(c.values[2])},
                            float(c.values[3]), float(c.values[4]), float(c.values[5]));
      return true;
    case ScenarioOp::WaitPlanes:
      return WaitFor(
          ctx, c.seconds, [&] { return std::int64_t(ctx.device->Planes().size()) >= c.number; },
          [&] { return std::to_string(ctx.device->Planes().size()) + " planes are tracked"; },
          error);
    case ScenarioOp::WaitState:
      // An exact match, unlike the plane count, which is a minimum. An empty state equals no code,
      // so the wait goes on while there is no engine. The narrowing to int loses nothing, as
      // parsing limits codes to 0 to 1000.
      return WaitFor(
          ctx, c.seconds, [&] { return ctx.probe->State() == std::optional<int>(int(c.number)); },
          [&] { return StateText(*ctx.probe); }, error);
    case ScenarioOp::ExpectState:
      if (ctx.probe->State() != std::optional<int>(int(c.number))) {
        error = StateText(*ctx.probe);
        return false;
      }
      return true;
    case ScenarioOp::ExpectPlaced:
      return CheckPlaced(c, ctx, error);
    default:
      error = "not an AR command";
      return false;
  }
}

}  // namespace tvar::sim
