// The page as a local file ("quellmar-lokaal.html"). The copy is the page text as
// it was delivered, not the live document: run-time state (inline styles set by
// script, open overlays, toasts, the current identity, contacts' names) stays out,
// so the file starts exactly like a fresh load. The document-type line is kept so
// the copy renders in standards mode.

let snapshot = null;

// Called at the start of the page script, before any script changes the document.
// Markup after the page script is parsed later and joins the copy once parsed.
export function captureOriginalPage() {
  if (snapshot) return;
  snapshot = document.documentElement.cloneNode(true);
  const pageScript = document.currentScript;
  // Parsing stopped at the page script: it is the last script of the copy.
  const anchor = [...snapshot.querySelectorAll('script')].at(-1);
  if (!pageScript?.parentNode || !anchor || document.readyState !== 'loading') return;
  document.addEventListener(
    'DOMContentLoaded',
    () => {
      let at = anchor;
      for (let node = pageScript.nextSibling; node; node = node.nextSibling) {
        const copy = node.cloneNode(true);
        at.after(copy);
        at = copy;
      }
    },
    { once: true },
  );
}

export function originalPageHtml() {
  const root = snapshot ?? document.documentElement;
  return `<!DOCTYPE html>\n${root.outerHTML}`;
}
