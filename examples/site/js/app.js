// The start page's module script: fills in a line of the page, so a reader
// (and the browser test) can see that module scripts run.
import { greeting } from "./greeting.js";

const status = document.getElementById("module-status");
status.textContent = greeting(new Date());
status.classList.add("ran");
document.documentElement.dataset.module = "ran";
