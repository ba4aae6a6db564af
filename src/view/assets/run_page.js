'use strict';
/* global pageData, playRun */

/* The page of a run from its parameters: the player, with the net current
   and the order parameter of the state shown. */
{
  const data = pageData();
  const last = data.states.length - 1;
  /* The net current per step per site over the steps since the state before. */
  function perSite(n) {
    const steps = data.stateSteps[n] - data.stateSteps[n - 1];
    return data.currents[n] / steps / (data.rows * data.cols);
  }

  playRun(data, {
    describe(n) {
      const first = n === 0 ? ': the initial lattice' : '';
      document.getElementById('state').textContent =
          `Step ${data.stateSteps[n]} of ${data.lastStep}${first} (state ${n} of ${last})`;
      const current = n === 0 ?
          '' :
          `Net current per step per site since the state before: ${perSite(n).toFixed(4)}. `;
      document.getElementById('numbers').textContent =
          `${current}@ORDER_NAME@: ${data.phi[n].toFixed(4)}.`;
    },
  });
}
