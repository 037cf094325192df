#pragma once

#include <QtGlobal>

// The sign-in the REST client speaks for. A sign-out ends it as soon as it begins: from then on no request is
// sent with the token (the sign-out's own request excepted), and replies to requests sent before are dropped
// without a word, so a reply that the server refuses because the token is gone shows nothing. Storing a token
// starts a new sign-in.
namespace sign_in_session {

// Changes whenever a sign-in ends: a request remembers the one it was sent in.
quint64 current();
// True from the start of a sign-out until a token is stored again.
bool ended();
// A sign-out begins (or the stored token was refused).
void end();
// The sign-out could not be done: the sign-in goes on. Replies to requests sent before it stay dropped.
void resume();
// A token was stored.
void tokenStored();

} // namespace sign_in_session
