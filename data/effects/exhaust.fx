// A running engine's faint exhaust, until stopped.
{
	struct GPEffectComponent*[] Components = 1 
	{
		GPParticleEffect
		{
			string EffectName = "exhaust";
			int Layer = 1;
			float Duration = 0;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 1.5;
					float LifeTimeRandom = 0.5;
					float NumInitialParticles = 0;
					float DirectionalVelocity = 1;
					float DirectionalVelocityRandom = 0.5;
					float OrthogonalVelocity = 0.3;
					float_m Size = 0.4;
					float_m SizeRandom = 0.1;
					bool EmitFromWater = false;
					float_m Radius = 0.1;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 3;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.3, 0.3, 0.3, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.3;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 3;
					}
					};
				};
			};
		}
	};
}
