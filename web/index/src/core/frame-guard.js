// The page refuses to run inside a frame: a framing page could overlay or read
// what the user sees. Imported first, so these are the first statements that run.
if (window.self !== window.top) {
  let replaced = false;
  try {
    window.top.location.href = window.location.href;
    replaced = true;
  } catch {
    // Navigation of a foreign top window is refused without a user gesture.
  }
  if (!replaced) document.body.replaceChildren();
  // Stops the rest of the page script: no identity is built inside a frame.
  throw new Error('QUELLMAR weigert te draaien in een frame');
}
