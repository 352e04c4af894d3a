"""Calibrations fitted by our engine and by the fitting library it follows, on one model.

The model function and our DODRC come from the shared library named on the command line (see
reference_model.cpp); the fitting library is ODRPACK 2.01 itself, as scipy.odr wraps it. Each
row of the table is a calibration set-up with synthetic data (made by the model from known true
values, with seeded noise) and a start a chemist might guess. It is fitted:

  * by our engine, called exactly as the calibration run calls it: the run's JOB, NDIGIT and
    MAXIT, the points' weights as WE and WD, the flags as IFIXB and IFIXX, default tolerances,
    scales and steps;
  * by the library on its path for user derivatives that are not checked (JOB digit D = 3),
    from the same start with the same options. With checked derivatives (D = 2) the library
    takes its first step from the check's raw matrices: unweighted, unpacked (with a fixed
    parameter ahead of a fitted one, the wrong columns) and with held volumes not held. Our
    engine evaluates, weights and packs the first Jacobian like every later one, and so
    follows the D = 3 path;
  * by the library with D = 2, MAXIT = 0 and no covariance (JOB digit C = 2): that run does
    nothing but the start evaluation and the derivative check, so its counts are the check's
    share of a checked fit: NFEV - 1 function evaluations (the start is the D = 3 run's too) and
    its one Jacobian evaluation; its INFO carries the 1000 of a questionable derivative, or the
    4xxxx of a check that stops the fit.

Our fit must report the D = 3 run's estimates, standard deviations and weighted sum of squares,
its iterations, its evaluations plus the check's, and its INFO plus the check's 1000.

Run as: /usr/bin/python3 reference_fits.py path/to/libzelmor_reference_model.so [name-filter]
"""

import ctypes
import dataclasses
import sys

import numpy as np
from scipy.odr import __odrpack as odrpack

NP = 70
# Parameter numbers, counted from 1 as the task file and the fitting library count them.
PKW, E0, SLOPE, JH, XJH, JOH, YJOH = 1, 2, 3, 4, 5, 6, 7
CBASE, CCO3, LGB1CO3, LGB2CO3 = 18, 19, 20, 21


def acid(j):
    return 21 + j


def v0(k):
    return 4 * k + 27


def th0(k):
    return 4 * k + 28


def ta0(k):
    return 4 * k + 29


def shift(k):
    return 4 * k + 30


# The plot window multiplies both weights of a point it skips by this.
SKIP_FACTOR = 1e-20

# IWORK positions (from 1) of the library's counts for NP parameters, M = NQ = 1.
NPP_POS, NITER_POS, NFEV_POS, NJEV_POS, IRANK_POS = (2 * NP + 6, 2 * NP + 16, 2 * NP + 17,
                                                       2 * NP + 18, 2 * NP + 20)

# --------------------------------------------------------------------------------------------
# Tolerances, from the spread measured over this table (largest values in brackets).
#
# Our engine and the library take the same steps, but not to the last bit: their linear algebra
# rounds differently, so the iterates differ by a few units in the last place. The model's
# Jacobian comes from forward differences with a relative step of 1e-9 wherever a parameter
# enters the proton balance; a few-ulp change of the parameters changes those columns by about
# 1e-6 relative (measured 4e-7 to 4e-6 for C_base, TH0, TA0, the acid's constants and the
# volumes), and the carbonate column by about 1e-4 (its step moves [H] by little more than the
# bisection resolves). The iterations carry these differences into the estimates at the size of
# the last steps, and into the standard deviations through the Jacobian at the solution.
#
# Estimates: within 1e-4 standard deviations [2.7e-5, a mistyped volume]; a parameter without a
# standard deviation (dropped for rank deficiency) within 1e-8 relative [7.9e-12], since it
# keeps the value it had when it was dropped.
BETA_IN_SD = 1e-4
BETA_RELATIVE = 1e-8
# Standard deviations: 1e-4 relative [5.3e-6].
SD_RELATIVE = 1e-4
# Weighted sum of squares: the library's default sum-of-squares tolerance SSTOL =
# sqrt(eps) = 1.49e-8 relative. Both fits stop on that test, so their sums cannot lie further
# apart than it allows [1.4e-9].
WSS_RELATIVE = 1.49e-8
# Counts (INFO, iterations, function and Jacobian evaluations, rank deficiency, number of
# estimated parameters) are equal wherever the path is the library's.
#
# A set-up that fits the carbonate or a weak acid's constants (SetUp.path_exact False) is
# decided near convergence by a column whose noise is larger than the step tests can tell apart,
# so the two paths may part there: its iterations may differ by 3 and its function evaluations
# by 8 [1 and 1 with this engine; 2 and 4 before its first step was mended], while INFO, the
# rank, the number of estimated parameters and the Jacobian evaluations beyond the iterations
# must still agree; its estimates must agree within 1e-3 standard deviations [3.9e-4] and its
# standard deviations within 3e-4 relative [5.7e-5], the column's noise passing straight into
# them.
LOOSE_BETA_IN_SD = 1e-3
LOOSE_SD_RELATIVE = 3e-4
LOOSE_ITERATIONS = 3
LOOSE_EVALUATIONS = 8


# --------------------------------------------------------------------------------------------
# Set-ups

@dataclasses.dataclass
class Curve:
    v0: float  # start volume, cm3
    th0: float  # proton excess of the initial solution, mol/dm3
    volumes: list  # titrant volumes, cm3, ascending
    ta0: float = 0.0  # weak acid, mol/dm3
    ratio: float = 0.0  # H:A ratio of the weighed acid
    shift: float = 0.0
    weights: dict = dataclasses.field(default_factory=dict)  # point -> weight in the task file
    skip_start: int = 0  # points skipped in the plot window at the start and at the end
    skip_end: int = 0
    mistyped: dict = dataclasses.field(default_factory=dict)  # point -> volume as typed
    unweighted_readings: list = dataclasses.field(default_factory=list)  # points given WE 0


@dataclasses.dataclass
class SetUp:
    name: str
    curves: list
    fitted: dict  # parameter -> flag as read from the task file; every other flag is 0
    starts: list  # dicts parameter -> starting value; the others start at the true values
    params: dict = dataclasses.field(default_factory=dict)  # true values beside DEFAULTS
    acid_lg_beta: list = dataclasses.field(default_factory=list)
    ue: float = 0.1  # reading uncertainty: mV, or pH units
    vol_abs: float = 1e-3  # volume uncertainties: absolute (cm3) and relative
    vol_rel: float = 1e-4
    seed: int = 1
    path_exact: bool = True
    # The flags the library is given where they must differ from ours (see "flag -1 of E0").
    library_fitted: dict = None


DEFAULTS = {PKW: 13.78, E0: 400.0, SLOPE: 59.16, XJH: 1.0, YJOH: 1.0, CBASE: 0.1,
            LGB1CO3: 10.0, LGB2CO3: 16.1}


def steps(first, last, step):
    count = int(round((last - first) / step))
    return [round(first + i * step, 6) for i in range(count + 1)]


def blank_curve(**kw):
    """0.01 M strong acid in 20 cm3 titrated with 0.1 M base to 1.6 cm3: 282 to 238 mV."""
    return Curve(v0=20.0, th0=0.01, volumes=steps(0.0, 1.6, 0.1), **kw)


def through_equivalence(**kw):
    """The same acid titrated past its equivalence at 2 cm3, into the alkaline range."""
    return Curve(v0=20.0, th0=0.01, volumes=steps(0.0, 1.8, 0.1) + steps(2.2, 4.0, 0.2), **kw)


E0_SLOPE_STARTS = [{E0: 380.0, SLOPE: 57.5}, {E0: 400.0, SLOPE: 59.16}, {E0: 420.0, SLOPE: 60.5}]
STANDARDISATION_STARTS = [{CBASE: 0.1, E0: 400.0, SLOPE: 59.16},
                          {CBASE: 0.095, E0: 390.0, SLOPE: 58.0},
                          {CBASE: 0.105, E0: 410.0, SLOPE: 60.0}]
# pH readings: Id near 0 and m near -1, read to 0.003 pH.
PH = dict(ue=0.003)
PH_TRUTH = {E0: 0.04, SLOPE: -0.995}

SETUPS = [
    # The commonest calibration: a blank with a known ionic product; pKw, held, stands before
    # the fitted E0 and slope. Starts all over the range a chemist might guess.
    SetUp("strong-acid blank, E0 and slope", [blank_curve()], {E0: 1, SLOPE: 1},
          [{E0: e0, SLOPE: slope} for e0 in (380.0, 388.0, 396.0, 404.0, 412.0, 420.0)
           for slope in (57.5, 58.1, 58.7, 59.3, 59.9, 60.5)]),
    SetUp("strong-acid blank, E0 only", [blank_curve()], {E0: 1},
          [{E0: 380.0}, {E0: 400.0}, {E0: 425.0}]),
    # The titrant's concentration from a known amount of strong acid, beyond the equivalence.
    SetUp("titrant standardisation", [through_equivalence()], {CBASE: 1, E0: 1, SLOPE: 1},
          STANDARDISATION_STARTS, params={CBASE: 0.0987}, seed=2),
    # A calibrated electrode and a diprotic acid H2A (weighed as H2A: ratio 2) with some strong
    # acid, titrated through both equivalences.
    SetUp("diprotic acid with a calibrated electrode",
          [Curve(v0=20.0, th0=0.002, ta0=0.005, ratio=2.0, volumes=steps(0.0, 3.0, 0.1))],
          {acid(1): 1, acid(2): 1, th0(1): 1},
          [{acid(1): 5.5, acid(2): 9.5, th0(1): 0.002},
           {acid(1): 6.0, acid(2): 10.0, th0(1): 0.0015},
           {acid(1): 5.0, acid(2): 9.0, th0(1): 0.0025}],
          params={E0: 401.3, SLOPE: 59.05}, acid_lg_beta=[5.6, 9.8], seed=3, path_exact=False),
    SetUp("pH readings, Id and m", [through_equivalence()], {E0: 1, SLOPE: 1},
          [{E0: 0.0, SLOPE: -1.0}, {E0: 0.1, SLOPE: -0.98}, {E0: -0.1, SLOPE: -1.02}],
          params=PH_TRUTH, seed=4, **PH),
    SetUp("junction terms held, not zero", [through_equivalence()], {E0: 1, SLOPE: 1},
          E0_SLOPE_STARTS, params={JH: 300.0, JOH: -200.0}, seed=5),
    # A blank and a curve of acetic acid, with carbonate in the titrant; only the solutions'
    # contents and the carbonate are fitted. A carbonate started at 0 makes the derivative
    # check evaluate the model at a negative C_CO3, which the model refuses: the library stops
    # there with INFO 54000.
    SetUp("per-curve TH0 and TA0 and carbonate",
          [Curve(v0=20.0, th0=0.01, volumes=steps(0.0, 2.8, 0.2)),
           Curve(v0=25.0, th0=0.003, ta0=0.004, ratio=1.0, volumes=steps(0.0, 2.4, 0.15))],
          {th0(1): 1, th0(2): 1, ta0(2): 1, CCO3: 1},
          [{th0(1): 0.01, th0(2): 0.003, ta0(2): 0.004, CCO3: 0.0},
           {th0(1): 0.011, th0(2): 0.0025, ta0(2): 0.0035, CCO3: 0.0005},
           {th0(1): 0.009, th0(2): 0.0035, ta0(2): 0.0045, CCO3: 0.002}],
          params={CCO3: 0.001, th0(1): 0.0101}, acid_lg_beta=[4.76], seed=6, path_exact=False),
    # Flags stay as the task file gave them; any nonzero flag is a fitted parameter.
    SetUp("flags 2 and 1", [blank_curve()], {E0: 2, SLOPE: 1}, E0_SLOPE_STARTS),
    # A negative flag of pKw makes the library fit all 70 parameters; with fewer points than
    # that it refuses the task (INFO 10010).
    SetUp("flag -1 of pKw, fewer points than parameters", [through_equivalence()],
          {PKW: -1, E0: 1, SLOPE: 1}, [{E0: 380.0}, {E0: 400.0}, {E0: 420.0}]),
    # ... and with enough points it estimates all 70. The model gives a zero derivative for each
    # parameter whose own flag is 0; where the check finds a zero derivative it evaluates the
    # model below the parameter too, which for a start volume or weak acid at 0 (those of the
    # curves the task lacks) the model refuses: the library stops with INFO 54000.
    SetUp("flag -1 of pKw, all 70 estimated",
          [Curve(v0=20.0, th0=0.01, volumes=steps(0.0, 1.8, 0.05) + steps(2.2, 4.0, 0.1)),
           Curve(v0=25.0, th0=0.008, volumes=steps(0.0, 3.0, 0.1))],
          {PKW: -1, E0: 1, SLOPE: 1}, E0_SLOPE_STARTS, seed=7),
    # A negative flag after the first is a fitted parameter like any other nonzero flag. The
    # library itself weights the Jacobian column only of a parameter whose flag is at least 1,
    # so its fit with this flag goes wrong (measured: INFO 3 after one iteration, 22 rejected
    # trials); our engine does not copy that, and the reference is the library with flag 1.
    SetUp("flag -1 of E0", [through_equivalence()], {E0: -1, SLOPE: 1}, E0_SLOPE_STARTS,
          seed=8, library_fitted={E0: 1, SLOPE: 1}),
    # Two points skipped in the plot window at each end (weights times 1e-20) and one point
    # omitted by its task-file weight (1e-6) inside each skipped run.
    SetUp("points skipped and omitted at the ends",
          [through_equivalence(skip_start=2, skip_end=2, weights={2: 1e-6, 26: 1e-6})],
          {CBASE: 1, E0: 1, SLOPE: 1}, STANDARDISATION_STARTS, params={CBASE: 0.0987}, seed=9),
    # A reading of weight 0 (WE 0; its volume keeps its weight): the observation carries no
    # information and drops out of the degrees of freedom. The residual variance is the sum of
    # squares over the degrees of freedom, so a count one too large shrinks every standard
    # deviation by the root of (n - p - 1) / (n - p). The task file cannot give such a point (its
    # weight multiplies both weights, and the reader drops a point of weight 0), but the engine
    # takes any weights the library takes.
    SetUp("one reading of weight 0",
          [through_equivalence(unweighted_readings=[7])],
          {CBASE: 1, E0: 1, SLOPE: 1}, STANDARDISATION_STARTS, params={CBASE: 0.0987}, seed=15),
    # No volume uncertainty: every volume weight is 0 and every volume held (IFIXX 0).
    SetUp("volumes held", [through_equivalence()], {CBASE: 1, E0: 1, SLOPE: 1},
          STANDARDISATION_STARTS, params={CBASE: 0.0987}, vol_abs=0.0, vol_rel=0.0, seed=10),
    # Only a relative volume uncertainty: the volume at 0 is held with weight 0, the others are
    # free. A first delta weight of exactly 0 makes the library use unit delta weights for
    # every point (its convention for "identity"); our run hands over the same arrays.
    SetUp("volume at 0 held, the others free", [through_equivalence()],
          {CBASE: 1, E0: 1, SLOPE: 1}, STANDARDISATION_STARTS, params={CBASE: 0.0987},
          vol_abs=0.0, vol_rel=1e-3, seed=11),
    # E0 and the curve's shift add to every reading alike: the data cannot separate them
    # (rank deficiency 1, INFO 11).
    SetUp("E0 and the shift of the only curve", [blank_curve()], {E0: 1, SLOPE: 1, shift(1): 1},
          [{E0: 380.0, SLOPE: 57.5, shift(1): 0.0}, {E0: 400.0, SLOPE: 59.16, shift(1): 5.0},
           {E0: 420.0, SLOPE: 60.5, shift(1): -3.0}], seed=12),
    # Two slips: m typed as +1 in a pH task (with pKw fitted too, the first step from the raw
    # matrices sent pKw to about 1e-7 and ended with every standard deviation 0), and one volume
    # typed as 12.0 instead of 1.2.
    SetUp("pH readings, m started at +1", [through_equivalence()], {PKW: 1, E0: 1, SLOPE: 1},
          [{E0: 0.0, SLOPE: 1.0}, {E0: 0.1, SLOPE: 1.0}, {E0: -0.1, SLOPE: 1.0},
           {PKW: 14.0, E0: 0.0, SLOPE: 1.0}],
          params=PH_TRUTH, seed=13, **PH),
    SetUp("one volume mistyped", [through_equivalence(mistyped={12: 12.0})],
          {CBASE: 1, E0: 1, SLOPE: 1}, STANDARDISATION_STARTS, params={CBASE: 0.0987}, seed=14),
]


# --------------------------------------------------------------------------------------------
# The shared library: the model and our engine

D = ctypes.POINTER(ctypes.c_double)
I = ctypes.POINTER(ctypes.c_int)


def dptr(a):
    return a.ctypes.data_as(D)


def iptr(a):
    return a.ctypes.data_as(I)


@dataclasses.dataclass
class Result:
    info: int
    niter: int
    nfev: int
    njev: int
    irank: int
    npp: int
    beta: np.ndarray
    sd: np.ndarray
    wss: float
    # False where the library's run went on past a refusal that would have stopped it (see
    # LibraryModel), so that only its counts up to the refusal are the library's.
    complete: bool = True


class Engine:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        assert self.lib.reference_parameter_count() == NP
        job, ndigit, maxit = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        taufac, sstol, partol = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        self.lib.reference_fit_options(ctypes.byref(job), ctypes.byref(ndigit),
                                       ctypes.byref(taufac), ctypes.byref(sstol),
                                       ctypes.byref(partol), ctypes.byref(maxit))
        self.job, self.ndigit, self.maxit = job.value, ndigit.value, maxit.value
        self.taufac, self.sstol, self.partol = taufac.value, sstol.value, partol.value

    def load(self, task, beta, fitted=None):
        fitted = task.fitted if fitted is None else fitted
        status = self.lib.reference_load(
            task.n, task.curve_count, task.step_count, dptr(np.ascontiguousarray(beta, float)),
            iptr(fitted), dptr(task.ratio), iptr(task.last_point), iptr(task.curve),
            dptr(task.volume), dptr(task.reading), dptr(task.we), dptr(task.wd), iptr(task.free))
        assert status == 0

    def model(self, beta, x, ideval):
        """ISTOP, F, FJACB as (NP, n) and FJACD, evaluated as the fit calls the model back."""
        n = len(x)
        f, fjacb, fjacd = np.zeros(n), np.zeros(n * NP), np.zeros(n)
        istop = self.lib.reference_model(dptr(np.ascontiguousarray(beta, float)),
                                         dptr(np.ascontiguousarray(x, float)), ideval, dptr(f),
                                         dptr(fjacb), dptr(fjacd))
        return istop, f, fjacb.reshape(NP, n), fjacd

    def fit(self, task, start):
        """Our fit, as the calibration run makes it."""
        self.load(task, start)
        beta, sd = np.zeros(NP), np.zeros(NP)
        counts, wss = np.zeros(5, np.int32), np.zeros(1)
        info = self.lib.reference_fit(dptr(beta), dptr(sd), iptr(counts), dptr(wss))
        return Result(info=info, niter=int(counts[0]), nfev=int(counts[1]), njev=int(counts[2]),
                      irank=int(counts[3]), npp=int(counts[4]), beta=beta, sd=sd, wss=wss[0])


# --------------------------------------------------------------------------------------------
# Tasks: synthetic data from the model at known true values

class Task:
    """A set-up's points as the task file reader (and the plot window's skips) leave them."""

    def __init__(self, engine, setup):
        self.setup = setup
        truth = np.zeros(NP)
        for p, value in DEFAULTS.items():
            truth[p - 1] = value
        for j, lg_beta in enumerate(setup.acid_lg_beta, start=1):
            truth[acid(j) - 1] = lg_beta
        for k, c in enumerate(setup.curves, start=1):
            truth[v0(k) - 1], truth[th0(k) - 1], truth[ta0(k) - 1] = c.v0, c.th0, c.ta0
            truth[shift(k) - 1] = c.shift
        for p, value in setup.params.items():
            truth[p - 1] = value
        self.truth = truth
        self.fitted = self.flags(setup.fitted)
        self.library_fitted = self.flags(setup.library_fitted or setup.fitted)
        self.curve_count = len(setup.curves)
        self.step_count = len(setup.acid_lg_beta)
        self.ratio = np.array([c.ratio for c in setup.curves] + [0.0] * (10 - self.curve_count))

        rng = np.random.RandomState(setup.seed)
        true_volume, curve, weight, skipped, unweighted, last = [], [], [], [], [], []
        for k, c in enumerate(setup.curves, start=1):
            for i, v in enumerate(c.volumes):
                true_volume.append(v)
                curve.append(k)
                weight.append(c.weights.get(i, 1.0))
                skipped.append(i < c.skip_start or i >= len(c.volumes) - c.skip_end)
                unweighted.append(i in c.unweighted_readings)
            last.append(len(true_volume))
        self.n = len(true_volume)
        self.curve = np.array(curve, np.int32)
        self.last_point = np.array(last + [0] * (10 - self.curve_count), np.int32)
        true_volume = np.array(true_volume)
        # The burette is read to 0.1 uL with a noise of a third of its uncertainty; the start
        # at 0 is exact.
        noise = rng.normal(0.0, setup.vol_abs / 3, self.n)
        self.volume = np.where(true_volume > 0.0, np.round(true_volume + noise, 4), 0.0)
        self.reading = np.zeros(self.n)
        self.we, self.wd = np.zeros(self.n), np.zeros(self.n)
        self.free = np.zeros(self.n, np.int32)

        # The readings at the true values and volumes with half a reading uncertainty of noise,
        # as the meter shows them; then the slips of typing.
        engine.load(self, truth)
        istop, f, _, _ = engine.model(truth, true_volume, 2)
        assert istop == 0
        self.reading = np.round(f + rng.normal(0.0, 0.5 * setup.ue, self.n), 4)
        first = 0
        for k, c in enumerate(setup.curves, start=1):
            for i, typed in c.mistyped.items():
                self.volume[first + i] = typed
            first = last[k - 1]
        order = self.sort_curves()

        # Weights as the task file reader sets them (w / sigma^2; a volume with no uncertainty
        # is held), and the plot window's factor for the skipped points.
        for i, original in enumerate(order):
            w = weight[original]
            self.we[i] = w / setup.ue ** 2
            sigma_v = max(setup.vol_abs, setup.vol_rel * abs(self.volume[i]))
            self.wd[i] = 0.0 if sigma_v == 0.0 else w / sigma_v ** 2
            self.free[i] = 1 if self.wd[i] != 0.0 else 0
            if skipped[original]:
                self.we[i] *= SKIP_FACTOR
                self.wd[i] *= SKIP_FACTOR
            if unweighted[original]:
                self.we[i] = 0.0

    @staticmethod
    def flags(fitted):
        flags = np.zeros(NP, np.int32)
        for p, flag in fitted.items():
            flags[p - 1] = flag
        return flags

    def sort_curves(self):
        """Each curve in ascending order of volume, as the reader sorts it; returns the order."""
        order = np.arange(self.n)
        first = 0
        for last in self.last_point[:self.curve_count]:
            part = order[first:last]
            order[first:last] = part[np.argsort(self.volume[part], kind="stable")]
            first = last
        self.volume = self.volume[order]
        self.reading = self.reading[order]
        return order

    def start(self, values):
        beta = self.truth.copy()
        for p, value in values.items():
            beta[p - 1] = value
        return beta


# --------------------------------------------------------------------------------------------
# The fitting library

class LibraryModel:
    """The model as scipy.odr calls it: F, FJACB and FJACD in separate Python calls.

    ODRPACK asks for both Jacobians in one FCN call (IDEVAL 110), which scipy splits into its
    fjacb and fjacd callbacks; the model is evaluated once with IDEVAL 110, as our engine calls
    it, and FJACD is handed over from that same evaluation.

    A callback must never raise: scipy's wrapper cannot recover from a Python error in a model
    call (OdrStop leaves the error pending, so every later call fails; any other exception left
    the process to crash). A parameter vector that our model refuses (ISTOP = 1) is therefore
    answered with readings so far off that the library rejects the trial exactly as it rejects
    a refused one: it takes a refused trial's residual norm as r/0.075, and either way
    0.1 r_new >= r, so the actual reduction is -1, the trust region is cut by the factor 0.1 and
    the step is rejected. What differs is recorded here and accounted for afterwards: a refused
    call does not count in NFEV, a refusal in the start evaluation or the derivative check stops
    the library, and a fit whose last trial was refused ends with ISTOP = 1.
    """

    REFUSED_READING = 1e100

    def __init__(self, engine):
        self.engine = engine
        self.pending_fjacd = None
        self.function_calls = 0
        self.refused_calls = 0
        self.first_refused_call = 0  # number of the first refused F call, 0 for none
        self.last_call_refused = False
        self.failure = None

    def fcn(self, beta, x):
        try:
            self.function_calls += 1
            istop, f, _, _ = self.engine.model(beta, x, 2)
            self.last_call_refused = istop != 0
            if istop != 0:
                self.refused_calls += 1
                self.first_refused_call = self.first_refused_call or self.function_calls
                f[:] = self.REFUSED_READING
            return f
        except Exception as e:  # raised once the library has returned
            self.failure = self.failure or repr(e)
            return np.zeros(len(x))

    def fjacb(self, beta, x):
        try:
            istop, _, fjacb, fjacd = self.engine.model(beta, x, 110)
            if istop != 0:
                self.failure = self.failure or "derivatives asked for at a refused vector"
            self.pending_fjacd = (beta.tobytes(), x.tobytes(), fjacd)
            return fjacb
        except Exception as e:
            self.failure = self.failure or repr(e)
            return np.zeros((NP, len(x)))

    def fjacd(self, beta, x):
        key_beta, key_x, fjacd = self.pending_fjacd
        if key_beta != beta.tobytes() or key_x != x.tobytes():
            self.failure = self.failure or "FJACD asked for apart from FJACB"
        return fjacd


def library_fit(engine, task, start, job, maxit):
    model = LibraryModel(engine)
    engine.load(task, start, task.library_fitted)
    beta, sd, _, out = odrpack.odr(
        model.fcn, start.copy(), task.reading, task.volume, we=task.we, wd=task.wd,
        fjacb=model.fjacb, fjacd=model.fjacd, ifixb=task.library_fitted, ifixx=task.free,
        job=job, ndigit=engine.ndigit, taufac=engine.taufac, sstol=engine.sstol,
        partol=engine.partol, maxit=maxit, iprint=0, full_output=1)
    if model.failure:
        raise RuntimeError(model.failure)
    iwork = out["iwork"]
    result = Result(info=int(out["info"]), niter=int(iwork[NITER_POS - 1]),
                    nfev=int(iwork[NFEV_POS - 1]), njev=int(iwork[NJEV_POS - 1]),
                    irank=int(iwork[IRANK_POS - 1]), npp=int(iwork[NPP_POS - 1]),
                    beta=np.array(beta), sd=np.array(sd), wss=float(out["sum_square"]))
    return result, model


def with_digit(job, position, digit):
    """JOB with its decimal digit at `position` (0 the units) replaced by `digit`."""
    scale = 10 ** position
    return job - (job // scale % 10) * scale + digit * scale


def expected_result(engine, task, start):
    """What our checked fit must report: the library's unchecked fit plus its check alone."""
    check_job = with_digit(with_digit(engine.job, 1, 2), 2, 2)
    check, check_model = library_fit(engine, task, start, check_job, 0)
    if check_model.first_refused_call:
        # A refused vector in the start evaluation or the check stops the library at once
        # (INFO 52000 or 54000) with the evaluations before it counted: the check's Jacobian
        # evaluation comes first, once the start has passed.
        at_start = check_model.first_refused_call == 1
        return dataclasses.replace(check, info=52000 if at_start else 54000,
                                   nfev=check_model.first_refused_call - 1,
                                   njev=0 if at_start else 1, complete=False)
    if check.info >= 10000:
        return check  # the input was refused, or the check stopped the fit

    unchecked, model = library_fit(engine, task, start, with_digit(engine.job, 1, 3), engine.maxit)
    expected = dataclasses.replace(unchecked, nfev=unchecked.nfev - model.refused_calls)
    if model.last_call_refused and unchecked.info < 10000:
        # The fit ended on a refused trial, so ISTOP stays 1: no covariance (no Jacobian
        # evaluation for it, standard deviations 0), and INFO gets 100 in place of every other
        # warning digit.
        expected = dataclasses.replace(expected, info=unchecked.info % 10 + 100,
                                       njev=expected.njev - 1, sd=np.zeros(NP))
    expected.nfev += check.nfev - 1
    expected.njev += check.njev
    questionable = check.info // 1000 % 10 == 1
    if questionable and expected.info < 10000 and expected.info // 100 % 10 == 0:
        expected.info += 1000
    return expected


# --------------------------------------------------------------------------------------------
# Comparison

COUNTS = ("info", "niter", "nfev", "njev", "irank", "npp")


def differences(setup, task, start, ours, expected):
    """The ways our fit differs from the expected one beyond the tolerances."""
    found = []
    if expected.info >= 10000:
        # A fit that stopped before its first iteration leaves the parameters as they were.
        if not np.array_equal(ours.beta, start):
            found.append("parameters changed")
    if expected.info >= 10000 and expected.info < 40000:
        # The library refused its input before evaluating anything; it leaves its counts
        # unset, so INFO is all there is to compare.
        if ours.info != expected.info:
            found.append(f"info {ours.info}, library {expected.info}")
        return found

    if setup.path_exact:
        for name in COUNTS:
            if getattr(ours, name) != getattr(expected, name):
                found.append(f"{name} {getattr(ours, name)}, library {getattr(expected, name)}")
    else:
        for name in ("info", "irank", "npp"):
            if getattr(ours, name) != getattr(expected, name):
                found.append(f"{name} {getattr(ours, name)}, library {getattr(expected, name)}")
        if abs(ours.niter - expected.niter) > LOOSE_ITERATIONS:
            found.append(f"niter {ours.niter}, library {expected.niter}")
        if abs(ours.nfev - expected.nfev) > LOOSE_EVALUATIONS:
            found.append(f"nfev {ours.nfev}, library {expected.nfev}")
        if ours.njev - ours.niter != expected.njev - expected.niter:
            found.append(f"njev - niter {ours.njev - ours.niter}, "
                         f"library {expected.njev - expected.niter}")

    if not expected.complete:
        return found

    estimated = np.ones(NP, bool) if task.fitted[0] < 0 else task.fitted != 0
    if not np.array_equal(ours.beta[~estimated], start[~estimated]):
        found.append("a fixed parameter moved")
    in_sd = BETA_IN_SD if setup.path_exact else LOOSE_BETA_IN_SD
    sd_relative = SD_RELATIVE if setup.path_exact else LOOSE_SD_RELATIVE
    for k in np.nonzero(estimated)[0]:
        difference = abs(ours.beta[k] - expected.beta[k])
        sd = expected.sd[k]
        allowed = in_sd * sd if sd > 0.0 else BETA_RELATIVE * abs(expected.beta[k])
        if not difference <= allowed:
            found.append(f"parameter {k + 1}: {ours.beta[k]!r}, library {expected.beta[k]!r}"
                         f" (SD {sd:.3g})")
        if not abs(ours.sd[k] - sd) <= sd_relative * sd:
            found.append(f"SD of parameter {k + 1}: {ours.sd[k]!r}, library {sd!r}")
    if not abs(ours.wss - expected.wss) <= WSS_RELATIVE * abs(expected.wss):
        found.append(f"weighted sum of squares {ours.wss!r}, library {expected.wss!r}")
    return found


def spread(task, ours, expected):
    """The largest differences of the estimates (in SD), SDs and sum (relative), for the table."""
    estimated = np.ones(NP, bool) if task.fitted[0] < 0 else task.fitted != 0
    with_sd = estimated & (expected.sd > 0.0)
    beta = np.max(np.abs(ours.beta - expected.beta)[with_sd] / expected.sd[with_sd], initial=0.0)
    sd = np.max(np.abs(ours.sd - expected.sd)[with_sd] / expected.sd[with_sd], initial=0.0)
    wss = abs(ours.wss - expected.wss) / abs(expected.wss) if expected.wss else 0.0
    return beta, sd, wss


def counts_text(r):
    if 10000 <= r.info < 40000:
        return f"{r.info:5d} {'input refused':>16}"  # nothing evaluated, nothing counted
    return f"{r.info:5d} {r.niter:3d} {r.nfev:4d} {r.njev:3d} {r.irank:2d}"


def main(argv):
    engine = Engine(argv[1])
    wanted = argv[2] if len(argv) > 2 else ""
    passed = failed = 0
    print("set-up, start: ours and the library's INFO NITER NFEV NJEV IRANK; largest differences:"
          " estimates in SD, SDs and the weighted sum of squares relative")
    for setup in SETUPS:
        if wanted not in setup.name:
            continue
        task = Task(engine, setup)
        for number, values in enumerate(setup.starts, start=1):
            start = task.start(values)
            ours = engine.fit(task, start)
            expected = expected_result(engine, task, start)
            found = differences(setup, task, start, ours, expected)
            compared = expected.complete and expected.info < 10000
            beta, sd, wss = spread(task, ours, expected) if compared else (0.0, 0.0, 0.0)
            verdict = "FAIL" if found else "ok  "
            print(f"{verdict} {setup.name}, start {number}: {counts_text(ours)} |"
                  f" {counts_text(expected)} | {beta:.1e} {sd:.1e} {wss:.1e}")
            for text in found:
                print(f"       {text}")
            if found:
                failed += 1
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
