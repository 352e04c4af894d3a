#!/usr/bin/python3
"""The strong-acid blank of the batch-run test, fitted with the real ODRPACK 2.01 (scipy.odr).

Not used by the build; run by hand with Debian's /usr/bin/python3 (python3-scipy) to re-measure
the optimum that test_batch_run.cpp asserts:

    /usr/bin/python3 tests/run/blank_reference.py

0.01 M strong acid in 20 cm3 titrated with 0.1 M base to 1.6 cm3, readings of an electrode with
E0 400 mV and slope 59.16 mV rounded to 0.1 mV; pKw held at 13.78, E0 and the slope fitted.
Without weak acid or carbonate [H] is the positive root of h^2 - THt h - Kw = 0, so the model
and its derivatives are written out here on their own. Weights as the task file gives them:
1/0.1^2 for the readings, 1/max(1e-3, 1e-4 V)^2 for the volumes.
"""
import numpy as np
import scipy.odr as odr

V0, TH0, CBASE, KW = 20.0, 0.01, 0.1, 10.0 ** -13.78
VOLUMES = np.round(np.arange(17) * 0.1, 6)


def total_protons(v):
    return (TH0 * V0 - CBASE * v) / (V0 + v)


def h_of(v):
    t = total_protons(v)
    return (t + np.sqrt(t * t + 4 * KW)) / 2


def reading(b, v):
    return b[0] + b[1] * np.log10(h_of(v))


def jacobian_b(b, v):
    return np.vstack([np.ones_like(v), np.log10(h_of(v))])


def jacobian_x(b, v):
    t = total_protons(v)
    dt = -(CBASE * V0 + TH0 * V0) / (V0 + v) ** 2
    dh = dt * (1 + t / np.sqrt(t * t + 4 * KW)) / 2
    return b[1] * dh / (h_of(v) * np.log(10))


def readings():
    """The task file's readings, as the test writes them (F8.1)."""
    return [float(f"{e:.2f}") for e in reading([400.0, 59.16], VOLUMES)]


if __name__ == '__main__':
    y = np.array(readings())
    print("readings", " ".join(f"{e:.2f}" for e in y))
    data = odr.Data(VOLUMES, y, we=np.full(len(y), 1 / 0.1 ** 2),
                    wd=1 / np.maximum(1e-3, 1e-4 * VOLUMES) ** 2)
    model = odr.Model(reading, fjacb=jacobian_b, fjacd=jacobian_x)
    for start in ([380.0, 57.5], [400.0, 59.16], [420.0, 60.5], [412.0, 58.1]):
        out = odr.ODR(data, model, beta0=start, job=30, ndigit=14, maxit=400).run()
        print(start, out.info, " ".join(f"{v:.10g}" for v in out.beta),
              " ".join(f"{v:.6g}" for v in out.sd_beta))
