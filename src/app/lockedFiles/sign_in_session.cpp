/*
 * Keeps a counter and a flag: ending a sign-in changes both, while resuming or storing a token
 * clears only the flag.
 */
#include "sign_in_session.h"

namespace sign_in_session {

namespace {
quint64 generation = 0;
bool over = false;
} // namespace

quint64 current()
{
    return generation;
}

bool ended()
{
    return over;
}

void end()
{
    ++generation;
    over = true;
}

void resume()
{
    over = false;
}

void tokenStored()
{
    over = false;
}

} // namespace sign_in_session
