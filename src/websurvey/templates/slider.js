// Survey sliders. A page makes one Slider per rating question:
//   new Slider(div, input, low, high, start, step)
// where div is the element of class "slider" (holding a hidden input of class
// "slider-input") and input is the visible text box whose value the page
// sends. Dragging the handle, clicking the track or pressing the arrow keys on
// the slider sets the number in the box; typing a number in the box moves the
// handle (the page calls setValue). recalculate() places the handle again
// after the page's layout changed.
function Slider(element, input, low, high, start, step) {
   this.element = element;
   this.input = input;
   this.low = Number(low);
   this.high = Number(high);
   if (this.high <= this.low) this.high = this.low + 1;
   this.step = Number(step) > 0 ? Number(step) : 1;
   this.value = null;
   this.track = document.createElement("div");
   this.track.className = "slider-track";
   this.handle = document.createElement("div");
   this.handle.className = "slider-handle";
   element.appendChild(this.track);
   element.appendChild(this.handle);
   if (!element.hasAttribute("tabindex")) element.setAttribute("tabindex", "0");
   var self = this;
   function fromEvent(e) {
      var box = self.element.getBoundingClientRect();
      var room = box.width - self.handle.offsetWidth;
      var x = e.clientX - box.left - self.handle.offsetWidth / 2;
      if (room <= 0) return self.low;
      var v = self.low + (self.high - self.low) * x / room;
      return Math.round(v);
   }
   var dragging = false;
   element.addEventListener("mousedown", function (e) {
      dragging = true;
      self.setValue(fromEvent(e));
      e.preventDefault();
   });
   document.addEventListener("mousemove", function (e) {
      if (dragging) self.setValue(fromEvent(e));
   });
   document.addEventListener("mouseup", function () { dragging = false; });
   element.addEventListener("keydown", function (e) {
      var v = self.value === null ? Number(start) : self.value;
      if (e.keyCode == 37 || e.keyCode == 40) { self.setValue(v - 1); e.preventDefault(); }
      if (e.keyCode == 39 || e.keyCode == 38) { self.setValue(v + 1); e.preventDefault(); }
      if (e.keyCode == 36) { self.setValue(self.low); e.preventDefault(); }
      if (e.keyCode == 35) { self.setValue(self.high); e.preventDefault(); }
   });
   this.start = Number(start);
   this.place(this.start);
}

// Sets the number (kept within low..high); the box shows it.
Slider.prototype.setValue = function (v) {
   v = Number(v);
   if (isNaN(v)) { this.value = null; this.input.value = ""; this.place(this.start); return; }
   if (v < this.low) v = this.low;
   if (v > this.high) v = this.high;
   this.value = v;
   this.input.value = String(v);
   var hidden = this.element.getElementsByTagName("input");
   if (hidden.length > 0) hidden[0].value = String(v);
   this.place(v);
};

Slider.prototype.getValue = function () { return this.value; };

Slider.prototype.place = function (v) {
   var room = this.element.clientWidth - this.handle.offsetWidth;
   if (room < 0) room = 0;
   var x = Math.round(room * (v - this.low) / (this.high - this.low));
   this.handle.style.left = x + "px";
};

Slider.prototype.recalculate = function () {
   this.place(this.value === null ? this.start : this.value);
};
