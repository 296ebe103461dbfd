/*
 * Computes the dots afresh on each call and keeps no state.
 */
#include "logic/model/login_backdrop.h"

#include <QRandomGenerator>

namespace LoginBackdrop {

Dot dot(int index)
{
    QRandomGenerator random(static_cast<quint32>(index));
    Dot d;
    // The draws share one sequence, so reordering them would change the dots' look.
    d.x = random.generateDouble() * 0.95;
    d.y = random.generateDouble() * 0.95;
    d.size = 4 + random.generateDouble() * 8;
    d.opacity = 0.1 + random.generateDouble() * 0.2;
    return d;
}

QList<Dot> dots()
{
    QList<Dot> all;
    for (int i = 0; i < dotCount; ++i)
        all << dot(i);
    return all;
}

} // namespace LoginBackdrop
