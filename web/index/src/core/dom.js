// Shorthand for the page's element lookups.
export const $ = (id) => document.getElementById(id);
