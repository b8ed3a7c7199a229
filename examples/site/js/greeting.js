// Imported by app.js: proves that module imports resolve against the server.
export function greeting(when) {
  return `The module script ran at ${when.toLocaleTimeString()}.`;
}
