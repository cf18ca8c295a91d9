// The page refuses to run inside a frame: a framing page could overlay or read
// what the user sees. Imported first, so these are the first statements that run.
if (window.self !== window.top) {
  try {
    window.top.location.href = window.location.href;
  } catch {
    // A foreign top window may refuse with an exception ...
  }
  // ... or refuse silently (browsers block top navigation from a cross-origin
  // frame without a user gesture), so the body goes either way; a navigation
  // that does happen replaces everything anyway.
  document.body.replaceChildren();
  // Stops the rest of the page script: no identity is built inside a frame.
  throw new Error('QUELLMAR weigert te draaien in een frame');
}
