document.getElementById("inside").textContent = window.isKelvo === true ? "yes" : "no";
document.getElementById("address").textContent = location.href;
