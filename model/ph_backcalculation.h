// Conversion of one measured reading into p[H] by inverting the electrode equation
//     E = E0 + s*lg h + JH*h^xJH + JOH*(Kw/h)^yJOH
// for h = [H]. Reads no shared data: the result depends on the arguments alone.
#pragma once

// Returns p[H] = -lg h; nernstianReading receives E0 + s*lg h, the reading the electrode would
// give at that [H] without junction terms.
double backcalculatePH(double reading, double waterIonProduct, double e0, double slope, double jh,
                       double xJH, double joh, double yJOH, double& nernstianReading);
