// The page as a local file ("quellmar-lokaal.html"). The copy is the page text as
// it was delivered, not the live document: run-time state (inline styles set by
// script, open overlays, toasts, the current identity, contacts' names) stays out,
// so the file starts exactly like a fresh load. The document-type line is kept so
// the copy renders in standards mode.

let snapshot = null; // the document as parsed so far, until it is complete
let snapshotHtml = null;

const finish = () => {
  snapshotHtml = `<!DOCTYPE html>\n${snapshot.outerHTML}`;
  snapshot = null;
};

// Called at the start of the page script, before any script changes the document.
// Markup after the page script is parsed later and joins the copy once parsed.
export function captureOriginalPage() {
  if (snapshot || snapshotHtml) return;
  snapshot = document.documentElement.cloneNode(true);
  const pageScript = document.currentScript;
  // Parsing stopped at the page script: it is the last script of the copy.
  const anchor = [...snapshot.querySelectorAll('script')].at(-1);
  if (!pageScript?.parentNode || !anchor || document.readyState !== 'loading') {
    finish();
    return;
  }
  document.addEventListener(
    'DOMContentLoaded',
    () => {
      let at = anchor;
      for (let node = pageScript.nextSibling; node; node = node.nextSibling) {
        const copy = node.cloneNode(true);
        at.after(copy);
        at = copy;
      }
      finish();
    },
    { once: true },
  );
}

export function originalPageHtml() {
  if (snapshotHtml) return snapshotHtml;
  return `<!DOCTYPE html>\n${(snapshot ?? document.documentElement).outerHTML}`;
}
