#!/usr/bin/python3
"""Measures the reference values of the validation table (problems_test.cpp) with the real
ODRPACK 2.01 as shipped in SciPy (scipy.odr). Not used by the build; run it by hand with a
Python that has SciPy (Debian: /usr/bin/python3 with python3-scipy) to re-measure:

    /usr/bin/python3 tests/odr/reference_runs.py

Our engine takes every iteration with freshly evaluated, weighted and packed Jacobians, also
the first one of a fit whose user derivatives are checked (JOB digit D = 2); the library instead
takes that first step with the check's raw matrices. So a checked row is measured as:
  * the path (estimates, SDs, sums, NITER, INT2 and the iterations' NFEV and NJEV): the library
    run with unchecked user derivatives (D = 3) from the same start;
  * plus the derivative check's own cost: the check runs once at the start, before anything
    else that the two runs differ in, so its cost is what a D = 2 run spends beyond a D = 3 run
    when both stop before the first iteration (MAXIT = 0; each then evaluates the start and,
    with covariance digit C = 0, one Jacobian for the covariance);
  * plus 1000 in INFO when that D = 2 run reports a questionable derivative (MSGB(1) or
    MSGD(1) = 1), with MSGB/MSGD taken from it.
"""
import numpy as np
import scipy.odr as odr


def line():
    x = np.array([0.0, 0.9, 1.8, 2.6, 3.3, 4.4, 5.2, 6.1, 6.5, 7.4])
    y = np.array([5.9, 5.4, 4.4, 4.6, 3.5, 3.7, 2.8, 2.8, 2.4, 1.5])
    wd = np.array([1000, 1000, 500, 800, 200, 80, 60, 20, 1.8, 1.0])
    we = np.array([1, 1.8, 4, 8, 20, 20, 70, 70, 100, 500.0])
    model = odr.Model(lambda b, x: b[0] + b[1] * x,
                      fjacb=lambda b, x: np.vstack([np.ones_like(x), x]),
                      fjacd=lambda b, x: np.full_like(x, b[1]))
    return dict(data=odr.Data(x, y, wd=wd, we=we), model=model, beta0=[5.0, -0.5])


def fuller():
    x = np.array([0, 0, 5, 7, 7.5, 10, 16, 26, 30, 34, 34.5, 100.0])
    y = np.array([1265.0, 1263.6, 1258.0, 1254.0, 1253.0, 1249.8, 1237.0, 1218.0, 1220.6,
                  1213.8, 1215.5, 1212.0])

    def f(b, x):
        return b[0] + b[1] * (np.exp(b[2] * x) - 1) ** 2

    def jb(b, x):
        e = np.exp(b[2] * x)
        return np.vstack([np.ones_like(x), (e - 1) ** 2, 2 * b[1] * (e - 1) * e * x])

    def jd(b, x):
        e = np.exp(b[2] * x)
        return 2 * b[1] * (e - 1) * e * b[2]

    ifixx = np.array([0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0])
    return dict(data=odr.Data(x, y), model=odr.Model(f, fjacb=jb, fjacd=jd),
                beta0=[1500.0, -50.0, -0.1], ifixx=ifixx)


def sigmoid():
    x = np.array([0.0, 2.006, 3.996, 6.005, 7.993, 9.004, 9.497, 10.008, 10.495, 11.003,
                  11.994, 14.004, 15.998, 20.0])
    y = np.array([10.512, 10.492, 10.5146, 10.4788, 10.2284, 9.209, 8.1065, 6.485, 4.9485,
                  3.761, 2.7816, 2.5062, 2.5094, 2.493])
    we = np.array([1e4] * 5 + [400.0] * 5 + [1e4] * 4)
    wd = np.array([4e4] * 5 + [1e4] * 5 + [5e3] * 4)

    def parts(b, x):
        e = np.exp((x - b[2]) / b[3])
        return e, (1 + e) ** 2

    def f(b, x):
        e, _ = parts(b, x)
        return b[0] + b[1] / (1 + e)

    def jb(b, x):
        e, q = parts(b, x)
        return np.vstack([np.ones_like(x), 1 / (1 + e), b[1] * e / (b[3] * q),
                          b[1] * e * (x - b[2]) / (b[3] ** 2 * q)])

    def jd(b, x):
        e, q = parts(b, x)
        return -b[1] * e / (b[3] * q)

    ifixx = np.array([0] + [1] * 12 + [0])
    return dict(data=odr.Data(x, y, wd=wd, we=we), model=odr.Model(f, fjacb=jb, fjacd=jd),
                beta0=[2.0, 8.0, 9.5, 0.5], ifixb=np.array([1, 0, 1, 1]), ifixx=ifixx)


def run(problem, job, start=None, ndigit=14, taufac=None, partol=None, maxit=400):
    kw = dict(job=job, ndigit=ndigit, maxit=maxit)
    if taufac is not None:
        kw['taufac'] = taufac
    if partol is not None:
        kw['partol'] = partol
    for key in ('ifixb', 'ifixx'):
        if key in problem:
            kw[key] = problem[key]
    beta0 = problem['beta0'] if start is None else start
    return odr.ODR(problem['data'], problem['model'], beta0=beta0, **kw).run()


def counts(out):
    p = len(out.beta)
    iw = out.iwork
    return dict(niter=iw[2 * p + 15], nfev=iw[2 * p + 16], njev=iw[2 * p + 17],
                int2=iw[2 * p + 18], msgb=list(iw[0:p + 1]), msgd=list(iw[p + 1:p + 3]))


def engine_row(problem, job, **kw):
    """The values our engine must give for JOB `job` (with D = 2 measured as explained above)."""
    checked = job // 10 % 10 == 2
    out = run(problem, job + 10 if checked else job, **kw)
    row = counts(out)
    row['info'] = out.info
    if checked:
        start = dict(kw, maxit=0)
        with_check = counts(run(problem, job, **start))
        without = counts(run(problem, job + 10, **start))
        row['nfev'] += with_check['nfev'] - without['nfev']
        row['njev'] += with_check['njev'] - without['njev']
        row['msgb'], row['msgd'] = with_check['msgb'], with_check['msgd']
        if 1 in (with_check['msgb'][0], with_check['msgd'][0]):
            row['info'] += 1000
    row['out'] = out
    return row


def show(name, row):
    out = row['out']
    print(f"{name}: INFO {row['info']}, NITER {row['niter']}, NFEV {row['nfev']}, "
          f"NJEV {row['njev']}, INT2 {row['int2']}, MSGB {row['msgb']}, MSGD {row['msgd']}")
    print("  beta", ", ".join(f"{v:.13g}" for v in out.beta))
    print("  sd  ", ", ".join(f"{v:.11g}" for v in out.sd_beta))
    print(f"  S {out.sum_square:.13g}, S_delta {out.sum_square_delta:.13g}, "
          f"S_eps {out.sum_square_eps:.13g}, RVAR {out.res_var:.13g}, "
          f"TAU {out.work[out.work_ind['tau']]:.6g}")


def show_blocks(row):
    out = row['out']
    w, ind = out.work, out.work_ind
    n, p = len(out.eps), len(out.beta)
    print("  delta", ", ".join(f"{v:.11g}" for v in out.delta))
    print("  eps  ", ", ".join(f"{v:.11g}" for v in out.eps))
    print("  fn   ", ", ".join(f"{v:.13g}" for v in w[ind['fn']:ind['fn'] + n]))
    print("  vcv  ", ", ".join(f"{v:.11g}" for v in out.cov_beta.ravel()))
    for key in ('rcond', 'tau', 'pnorm', 'olmav'):
        print(f"  {key} {w[ind[key]]:.10g}")


if __name__ == '__main__':
    rows = [
        ('PearsonYork_checked', line, 20, {}),
        ('Fuller_checked', fuller, 20, {}),
        ('Sigmoid_checked', sigmoid, 20, {}),
        ('Sigmoid_hard_start_checked_questionable', sigmoid, 20, dict(start=[5, 8, 6, 0.1])),
        ('PearsonYork_parameter_convergence', line, 20, dict(partol=1e-3)),
        ('Sigmoid_parameter_convergence', sigmoid, 30, dict(partol=1e-3)),
        ('Sigmoid_rejected_short_step', sigmoid, 20, dict(start=[2.0, 8.0, 11.4, 0.375])),
    ]
    for name, problem, job, kw in rows:
        r = engine_row(problem(), job, **kw)
        show(name, r)
        if name in ('PearsonYork_checked', 'Sigmoid_checked'):
            show_blocks(r)
